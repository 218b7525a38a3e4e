#pragma once

#include <string>
#include <string_view>

#include "terminal/cell_buffer.h"
#include "terminal/input_event.h"

namespace trovane {

// One line of editable code page 437 text shown through a window of `width` cells that
// scrolls sideways to keep the caret in view. The selection runs between the anchor and the
// caret; typing replaces it.
class EditField {
 public:
  explicit EditField(int width) : width_(width < 1 ? 1 : width) {}

  const std::string& text() const { return text_; }
  // Replaces the text; the caret goes to the start and nothing is selected. The same text
  // again changes nothing (not even the caret) and gives false.
  bool SetText(std::string_view text);

  // Selects the whole text, caret at its end: a field reached from the keyboard is replaced
  // by what is typed next.
  void SelectAll();
  // Puts the caret under a mouse press `column` cells into the window; nothing is selected.
  void PlaceCaret(int column);
  // The focus went elsewhere: the window goes back to the text's first character, and the
  // caret with it (nothing selected), so the field shows its text from the start and a press
  // on it lands where it shows. Focused again, the field selects or places the caret anew.
  void LeaveFocus();

  // Typed characters, Left, Right, Home, End (with Shift they extend the selection),
  // Backspace, Delete. A character with no code page 437 form is refused.
  Reply HandleKey(const InputEvent& event);

  void Draw(CellBuffer& screen, Point at, bool focused) const;
  // The caret's cell when the window starts at `at`.
  Point Cursor(Point at) const { return {at.row, at.column + caret_ - scroll_}; }

  int caret() const { return caret_; }
  int selection_start() const { return caret_ < anchor_ ? caret_ : anchor_; }
  int selection_end() const { return caret_ < anchor_ ? anchor_ : caret_; }
  int scroll() const { return scroll_; }

 private:
  int size() const { return static_cast<int>(text_.size()); }
  bool HasSelection() const { return caret_ != anchor_; }
  void DeleteSelection();
  void MoveCaret(int to, bool extend);
  void ScrollToCaret();

  std::string text_;
  int width_;
  int caret_ = 0;
  int anchor_ = 0;
  int scroll_ = 0;  // index of the first byte shown
};

}  // namespace trovane
