/*
 * Edits one line of code page 437 bytes with a caret, an anchor and a sideways scroll. Each
 * editing call changes text_, caret_ and anchor_, and HandleKey ends with ScrollToCaret so the
 * window follows the caret; SetText and LeaveFocus reset all three to the start. Trailing blanks
 * count as padding: End and mouse presses stop before them, and typing at the limit may consume
 * one.
 */
#include "toolkit/edit_field.h"

#include <algorithm>

#include "cp437.h"

namespace trovane {

bool EditField::SetText(std::string_view text) {
  // Cutting before comparing means an over-long text whose cut form is already held reports no
  // change.
  text = text.substr(0, static_cast<std::size_t>(kMaxLength));
  if (text == text_) return false;
  text_.assign(text);
  caret_ = anchor_ = scroll_ = 0;
  return true;
}

void EditField::SelectAll() {
  anchor_ = 0;
  caret_ = size();
  ScrollToCaret();
}

void EditField::PlaceCaret(int column) {
  // The column is kept inside the window, then the index inside the text without padding, so a
  // press past the last character lands right after it.
  caret_ = anchor_ = std::clamp(scroll_ + std::clamp(column, 0, width_), 0, TextEnd());
  ScrollToCaret();
}

void EditField::LeaveFocus() {
  caret_ = anchor_ = scroll_ = 0;
}

Reply EditField::HandleKey(const InputEvent& event) {
  if (event.kind != InputEvent::Kind::kKey) return Reply::kIgnored;
  switch (event.key) {
    case Key::kChar: {
      // Only what IsPlainChar accepts is typed; anything else goes back to the caller as ignored.
      if (!event.IsPlainChar()) return Reply::kIgnored;
      const auto byte = UnicodeToCp437(event.ch);
      if (!byte) return Reply::kRefused;
      // Padded: a trailing blank lies past the selection and can give up its byte to the new
      // character.
      const bool padded = size() > selection_end() && text_.back() == ' ';
      // The length once the selection is gone and one padding blank dropped must stay under the
      // limit; limit 8, text "ab" plus six blanks, caret 2: 8 - 0 - 1 = 7, so the key is taken.
      if (size() - (selection_end() - selection_start()) - (padded ? 1 : 0) >= max_length_) {
        return Reply::kRefused;
      }
      DeleteSelection();
      // The blank goes only when the text is full, so padding under the limit stays in place.
      if (size() >= max_length_ && padded) text_.pop_back();
      text_.insert(text_.begin() + caret_, static_cast<char>(*byte));
      // Typing leaves no selection: the anchor follows the caret.
      anchor_ = ++caret_;
      break;
    }
    case Key::kLeft:
      // Without Shift, Left collapses a selection to its start (and Right to its end) instead of
      // moving a cell.
      if (HasSelection() && !event.shift) {
        MoveCaret(selection_start(), false);
      } else {
        MoveCaret(caret_ - 1, event.shift);
      }
      break;
    case Key::kRight:
      if (HasSelection() && !event.shift) {
        MoveCaret(selection_end(), false);
      } else {
        MoveCaret(caret_ + 1, event.shift);
      }
      break;
    case Key::kHome:
      MoveCaret(0, event.shift);
      break;
    case Key::kEnd:
      // End stops before the padding, while Right can still step into it, since MoveCaret clamps
      // only to the full size.
      MoveCaret(TextEnd(), event.shift);
      break;
    case Key::kBackspace:
      if (HasSelection()) {
        DeleteSelection();
      } else if (caret_ > 0) {
        // The caret steps back onto the erased byte and the anchor follows, so nothing stays
        // selected.
        text_.erase(--caret_, 1);
        anchor_ = caret_;
      }
      break;
    case Key::kDelete:
      if (HasSelection()) {
        DeleteSelection();
      } else if (caret_ < size()) {
        text_.erase(caret_, 1);
      }
      break;
    default:
      return Reply::kIgnored;
  }
  ScrollToCaret();
  return Reply::kHandled;
}

void EditField::Draw(CellBuffer& screen, Point at, bool focused) const {
  // The window starts at scroll_; the cells PutText did not fill are blanked, so a longer earlier
  // text leaves no trace.
  const std::string_view shown = std::string_view(text_).substr(scroll_);
  const int drawn = screen.PutText(at, shown, Style::kNormal, width_);
  screen.Fill({at.row, at.column + drawn, 1, width_ - drawn}, U' ', Style::kNormal);
  // A field shows its selection only while it has the focus: the caret is elsewhere.
  if (!focused || !HasSelection()) return;
  // The selection is clipped to the window and redrawn over the plain text in its own style.
  const int from = std::max(selection_start(), scroll_);
  const int to = std::min(selection_end(), scroll_ + width_);
  if (from < to) {
    screen.PutText({at.row, at.column + from - scroll_},
                   std::string_view(text_).substr(from, to - from), Style::kSelection);
  }
}

int EditField::TextEnd() const {
  // An empty or all-blank text ends at 0.
  const std::size_t last = text_.find_last_not_of(' ');
  return last == std::string::npos ? 0 : static_cast<int>(last) + 1;
}

void EditField::DeleteSelection() {
  const int from = selection_start();
  text_.erase(from, selection_end() - from);
  caret_ = anchor_ = from;
}

void EditField::MoveCaret(int to, bool extend) {
  caret_ = std::clamp(to, 0, size());
  if (!extend) anchor_ = caret_;
}

void EditField::ScrollToCaret() {
  // The caret may stand after the last byte, so the window holds at most width - 1 bytes
  // before it; once the text shrinks, scroll back so no blank space is wasted on the left.
  scroll_ = std::min(scroll_, std::max(0, size() + 1 - width_));
  if (caret_ < scroll_) scroll_ = caret_;
  // Width 10, caret 15, scroll 0: scroll becomes 6, so bytes 6 to 15 show with the caret in the
  // last cell.
  if (caret_ >= scroll_ + width_) scroll_ = caret_ - width_ + 1;
}

}  // namespace trovane
