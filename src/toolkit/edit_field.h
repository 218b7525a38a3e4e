#pragma once

#include <string>
#include <string_view>

#include "terminal/cell_buffer.h"
#include "terminal/input_event.h"

namespace trovane {

// One line of editable code page 437 text shown through a window of `width` cells that
// scrolls sideways to keep the caret in view. The selection runs between the anchor and the
// caret; typing replaces it. Trailing blanks carry no meaning: they are padding, which typing
// fills before it counts against the limit.
//
// Invariants: 0 <= anchor, caret <= text size <= kMaxLength; scroll <= caret < scroll + width,
// so the caret's cell is always in the window; scroll never leaves blank cells on the right
// that text could fill (scroll <= max(0, size + 1 - width)).
class EditField {
 public:
  // The most a field holds: any path Linux accepts fits (PATH_MAX), and a paste of a whole
  // file cannot make every keystroke copy megabytes.
  static constexpr int kMaxLength = 4096;

  // Typing stops at `max_length` bytes (at most kMaxLength).
  explicit EditField(int width, int max_length = kMaxLength)
      : width_(width < 1 ? 1 : width),
        max_length_(max_length < 0 ? 0 : max_length > kMaxLength ? kMaxLength : max_length) {}

  const std::string& text() const { return text_; }
  int max_length() const { return max_length_; }
  // Replaces the text, cut to kMaxLength only: the program sets what fits. The caret goes to the start and nothing is
  // selected. The same text again changes nothing (not even the caret) and gives false.
  bool SetText(std::string_view text);

  // Selects the whole text, caret at its end: a field reached from the keyboard is replaced
  // by what is typed next.
  void SelectAll();
  // Puts the caret under a mouse press `column` cells into the window, or right after the
  // last character when the press is past it; nothing is selected.
  void PlaceCaret(int column);
  // The focus went elsewhere: the window goes back to the text's first character, and the
  // caret with it (nothing selected), so the field shows its text from the start and a press
  // on it lands where it shows. Focused again, the field selects or places the caret anew.
  void LeaveFocus();

  // Typed characters, Left, Right, Home, End (after the last character, before the padding;
  // with Shift they extend the selection),
  // Backspace, Delete. A character with no code page 437 form is refused, and so is one that
  // would make the text longer than max_length() once a trailing blank after the caret, if
  // any, has made room for it.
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
  // Where the text ends without its trailing blanks.
  int TextEnd() const;
  void DeleteSelection();
  void MoveCaret(int to, bool extend);
  void ScrollToCaret();

  std::string text_;
  int width_;
  int max_length_;
  int caret_ = 0;
  int anchor_ = 0;
  int scroll_ = 0;  // index of the first byte shown
};

}  // namespace trovane
