/*
 * Builds the menu bar from the flat kMenus table and runs it: entries of level 0 become titles
 * placed left to right along the bar, and other entries join the drop-down of the title before
 * them. ToggleBar makes the bar active in kBar mode on the first title, Open moves to kOpen with
 * the drop-down showing, and current_ and entry_ say which title and entry are lit. Keys and
 * clicks change that state and return a MenuAction that carries a ControlId only when an entry, or
 * a title with no entries, is chosen, which also closes the bar.
 */
#include "toolkit/menu_bar.h"

#include <algorithm>
#include <cctype>

#include "toolkit/widgets.h"

namespace trovane {
namespace {

// The bar is the row between the title row and the client area.
constexpr int kBarRow = kForm.top + 1;

}  // namespace

std::optional<ControlId> FindShortcut(std::uint16_t key) {
  // 0 means no shortcut, so entries without one never match.
  if (key == 0) return std::nullopt;
  for (const MenuSpec& menu : kMenus) {
    // The first entry in table order with this key wins.
    if (menu.shortcut == key) return menu.id;
  }
  return std::nullopt;
}

MenuBar::MenuBar() {
  int column = kClientOrigin.column;
  for (const MenuSpec& menu : kMenus) {
    // Each title's column advances by its caption plus two blanks, the width TitleRect gives it.
    if (menu.level == 0) {
      titles_.push_back({menu.id, menu.caption, column, {}});
      column += static_cast<int>(menu.caption.size()) + 2;
    } else if (!titles_.empty()) {
      titles_.back().entries.push_back({menu.id, menu.caption, ShortcutName(menu.shortcut)});
    }
  }
}

void MenuBar::ToggleBar() {
  if (active()) {
    Close();
  } else {
    mode_ = Mode::kBar;
    current_ = 0;
  }
}

int MenuBar::TitleForLetter(char32_t letter) const {
  // Only ASCII letters are matched, since toupper is applied to them alone.
  if (letter > 0x7F) return -1;
  const int upper = std::toupper(static_cast<int>(letter));
  for (int i = 0; i < title_count(); ++i) {
    const std::string_view caption = titles_[i].caption;
    // The first title whose caption starts with the letter, in either case, wins.
    if (!caption.empty() && std::toupper(static_cast<unsigned char>(caption[0])) == upper) {
      return i;
    }
  }
  return -1;
}

MenuAction MenuBar::Open(int title) {
  current_ = title;
  entry_ = 0;
  // A title with no entries acts as a command and is chosen at once.
  if (!HasEntries(title)) return Choose(titles_[title].id);
  mode_ = Mode::kOpen;
  return {Reply::kHandled};
}

MenuAction MenuBar::Choose(ControlId id) {
  Close();
  return {Reply::kClicked, id};
}

void MenuBar::MoveTitle(int step) {
  // Wraps at both ends: Left from title 0 of five gives (0 - 1 + 5) % 5 = 4; the entry goes back
  // to the top.
  current_ = (current_ + step + title_count()) % title_count();
  entry_ = 0;
}

MenuAction MenuBar::HandleKey(const InputEvent& event) {
  if (!active() || event.kind != InputEvent::Kind::kKey) return {};
  const std::vector<Entry>& entries = titles_[current_].entries;
  switch (event.key) {
    case Key::kLeft:
      MoveTitle(-1);
      break;
    case Key::kRight:
      MoveTitle(1);
      break;
    case Key::kEscape:
      // Escape steps back one level: the drop-down to the bar, the bar to closed.
      if (mode_ == Mode::kOpen) {
        mode_ = Mode::kBar;
      } else {
        Close();
      }
      break;
    case Key::kUp:
    case Key::kDown:
      if (dropdown_open()) {
        const int count = static_cast<int>(entries.size());
        // Up adds count - 1 so the sum stays non-negative: with 4 entries, Up from 0 gives 3.
        entry_ = (entry_ + (event.key == Key::kUp ? count - 1 : 1)) % count;
      } else if (event.key == Key::kDown) {
        // Down on a bar with no drop-down showing opens the lit title.
        return Open(current_);
      }
      break;
    case Key::kEnter:
      if (dropdown_open()) return Choose(entries[entry_].id);
      return Open(current_);
    default:
      break;
  }
  // Every other key is swallowed while the bar is active, so none reaches the form below.
  return {Reply::kHandled};
}

MenuAction MenuBar::HandleClick(Point p) {
  if (p.row == kBarRow) {
    for (int i = 0; i < title_count(); ++i) {
      if (!TitleRect(i).Contains(p)) continue;
      // A press on the open title closes its drop-down again.
      if (dropdown_open() && current_ == i) {
        Close();
        return {Reply::kHandled};
      }
      return Open(i);
    }
    // A press on the bar between or beyond the titles is not taken.
    return {};
  }
  const Rect box = DropDownRect();
  if (!box.Contains(p)) return {};
  // The drop-down's top frame row gives -1 and its bottom frame row gives the entry count; both
  // land on the check below.
  const int entry = p.row - box.top - 1;
  if (entry < 0 || entry >= static_cast<int>(titles_[current_].entries.size())) {
    return {Reply::kHandled};  // the drop-down's frame
  }
  return Choose(titles_[current_].entries[entry].id);
}

Rect MenuBar::TitleRect(int title) const {
  return {kBarRow, titles_[title].column, 1, static_cast<int>(titles_[title].caption.size()) + 2};
}

Rect MenuBar::DropDownRect() const {
  if (!dropdown_open()) return {};
  const Title& title = titles_[current_];
  std::size_t text = 0;
  std::size_t shortcut = 0;
  for (const Entry& entry : title.entries) {
    text = std::max(text, entry.text.size());
    shortcut = std::max(shortcut, entry.shortcut.size());
  }
  // A blank on each side inside the frame, and two between an entry and its shortcut's name.
  const int width = static_cast<int>(text + (shortcut > 0 ? shortcut + 2 : 0)) + 4;
  // Moved left so the box ends at the screen's right edge: a title at column 70 with width 24 on
  // 80 columns gives left 56.
  const int left = std::min(title.column, CellBuffer::kColumns - width);
  return {kBarRow + 1, left, static_cast<int>(title.entries.size()) + 2, width};
}

void MenuBar::Draw(CellBuffer& screen) const {
  screen.Fill({kBarRow, kClientOrigin.column, 1, kClientColumns}, U' ', Style::kNormal);
  for (int i = 0; i < title_count(); ++i) {
    const bool lit = active() && i == current_;
    const Rect r = TitleRect(i);
    const Style style = lit ? Style::kHighlight : Style::kNormal;
    screen.Fill(r, U' ', style);
    // The first letter is the title's access key, with Alt.
    PutCaption(screen, {r.top, r.left + 1}, Caption{std::string(titles_[i].caption), 0}, style,
               lit ? Style::kHighlightKey : Style::kAccessKey);
  }
  if (!dropdown_open()) return;

  const Rect box = DropDownRect();
  screen.Fill(box, U' ', Style::kNormal);
  screen.DrawFrame(box, FrameKind::kSingle, Style::kNormal);
  const std::vector<Entry>& entries = titles_[current_].entries;
  for (int i = 0; i < static_cast<int>(entries.size()); ++i) {
    const Style style = i == entry_ ? Style::kHighlight : Style::kNormal;
    const int row = box.top + 1 + i;
    screen.Fill({row, box.left + 1, 1, box.width - 2}, U' ', style);
    screen.PutText({row, box.left + 2}, entries[i].text, style);
    const int shortcut = static_cast<int>(entries[i].shortcut.size());
    // Shortcut names are right-aligned against the box's right side.
    screen.PutText({row, box.right() - 2 - shortcut}, entries[i].shortcut, style);
  }
  // The shadow: two columns right of the box, and one row below it shifted two cells right.
  screen.Shade({box.top + 1, box.right(), box.height, 2});
  screen.Shade({box.bottom(), box.left + 2, 1, box.width});
}

}  // namespace trovane
