#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/cell_buffer.h"
#include "terminal/input_event.h"
#include "form/form.h"

namespace trovane {

// The menu entry whose shortcut is `key` (form/form.h's encoding, e.g. CtrlKey('C')).
std::optional<ControlId> FindShortcut(std::uint16_t key);

// What the menu did with an event; `chosen` is the entry clicked when reply is kClicked.
struct MenuAction {
  Reply reply = Reply::kIgnored;
  ControlId chosen = ControlId::Trovane;
};

// The form's menu bar and its drop-downs, built from the menu table. Closed, it only draws the
// bar. Active, one title is highlighted (F10); open, the title's drop-down shows with one entry
// highlighted. A title without entries (About, Quit) is chosen as soon as it is opened.
class MenuBar {
 public:
  MenuBar();

  bool active() const { return mode_ != Mode::kClosed; }
  bool dropdown_open() const { return mode_ == Mode::kOpen && HasEntries(current_); }
  int current_title() const { return current_; }
  int current_entry() const { return entry_; }
  int title_count() const { return static_cast<int>(titles_.size()); }

  void Close() { mode_ = Mode::kClosed; }
  // F10: highlights the first title; pressed again, leaves the bar.
  void ToggleBar();
  // The title whose caption starts with `letter`, in either case; -1 for none.
  int TitleForLetter(char32_t letter) const;
  // Opens the title's drop-down with its first entry highlighted, or chooses a title that has
  // no drop-down.
  MenuAction Open(int title);

  // Keys while the menu is active: Left and Right move along the bar (an open drop-down
  // follows), Enter or Down opens, Up and Down walk a drop-down, Enter chooses, Escape closes
  // the drop-down and then leaves the bar. Other keys are swallowed.
  MenuAction HandleKey(const InputEvent& event);
  // A press on the bar or on the open drop-down; kIgnored anywhere else.
  MenuAction HandleClick(Point p);

  void Draw(CellBuffer& screen) const;

  // The cells of a title on the bar, and of the open drop-down (empty when none is open).
  Rect TitleRect(int title) const;
  Rect DropDownRect() const;

 private:
  enum class Mode : std::uint8_t { kClosed, kBar, kOpen };

  struct Entry {
    ControlId id;
    std::string_view text;
    std::string shortcut;  // the shortcut's name, shown right-aligned
  };
  struct Title {
    ControlId id;
    std::string_view caption;
    int column;
    std::vector<Entry> entries;
  };

  bool HasEntries(int title) const { return !titles_[title].entries.empty(); }
  MenuAction Choose(ControlId id);
  void MoveTitle(int step);

  std::vector<Title> titles_;
  Mode mode_ = Mode::kClosed;
  int current_ = 0;
  int entry_ = 0;
};

}  // namespace trovane
