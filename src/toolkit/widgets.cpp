/*
 * Turns the form's control specs into widgets and gives each widget its drawing and its answers to
 * keys and presses. MakeWidget places each control at its screen rectangle and builds a Label,
 * TextBox, ComboBox or Button for it. Every widget draws itself into the shared CellBuffer and
 * answers a key or a press with a Reply. The setters return whether what is shown changed, so the
 * caller can redraw only then. ComboBox keeps its field, its items, `selected_` and `list_top_` in
 * step through Choose, MatchSelection and ScrollToSelection.
 */
#include "toolkit/widgets.h"

#include <algorithm>

#include "terminal/glyphs.h"

namespace trovane {

// A control's top and left count from the client area. For example, top 3 and left 10 land at
// kClientOrigin.row + 3 and kClientOrigin.column + 10, and the size is unchanged.
Rect ScreenRect(const ControlSpec& control) {
  return {kClientOrigin.row + control.top, kClientOrigin.column + control.left, control.height,
          control.width};
}

std::unique_ptr<Widget> MakeWidget(const ControlSpec& control) {
  const Rect rect = ScreenRect(control);
  switch (control.kind) {
    case ControlKind::kLabel:
      return std::make_unique<Label>(control.id, rect, control.caption);
    case ControlKind::kTextBox:
      // A max_length of zero or less means the control sets none, so the EditField's own maximum
      // applies.
      return std::make_unique<TextBox>(
          control.id, rect, control.caption,
          control.max_length > 0 ? control.max_length : EditField::kMaxLength);
    case ControlKind::kComboBox:
      return std::make_unique<ComboBox>(control.id, rect, control.caption);
    case ControlKind::kCommandButton:
      return std::make_unique<Button>(control.id, rect, control.caption);
  }
  // Reached only for a kind outside the four enumerators; the caller then gets nullptr.
  return nullptr;
}

void FramedField::Draw(CellBuffer& screen, bool focused) const {
  screen.DrawFrame(rect_, FrameKind::kSingle, Style::kNormal);
  // The frame is drawn first and the field one row and one column inside it, so the text never
  // covers the border.
  field_.Draw(screen, TextOrigin(), focused);
}

void FramedField::Click(Point p) {
  // The press column becomes an offset from the field's first text cell. For example, a text
  // origin at column 11 and a press at column 15 give offset 4.
  field_.PlaceCaret(p.column - TextOrigin().column);
}

void Label::Draw(CellBuffer& screen, bool /*focused*/) const {
  const Rect& r = rect();
  // Clearing the whole rectangle first wipes what a longer earlier caption left behind.
  screen.Fill(r, U' ', Style::kNormal);
  // A label has a fixed size: a longer caption is cut, not wrapped.
  screen.PutText({r.top, r.left}, caption_, Style::kNormal, r.width);
}

bool Label::SetCaption(std::string_view caption) {
  // An unchanged caption returns false, so no redraw is asked for.
  if (caption == caption_) return false;
  caption_ = std::string(caption);
  return true;
}

TextBox::TextBox(ControlId id, Rect rect, std::string_view text, int max_length)
    : Widget(id, rect), box_(rect, max_length) {
  box_.field().SetText(text);
}

void TextBox::Draw(CellBuffer& screen, bool focused) const {
  box_.Draw(screen, focused);
}

Reply TextBox::HandleClick(Point p) {
  box_.Click(p);
  return Reply::kHandled;
}

ComboBox::ComboBox(ControlId id, Rect rect, std::string_view text)
    : Widget(id, rect), edit_(rect.width - 2) {
  edit_.SetText(text);
}

void ComboBox::Draw(CellBuffer& screen, bool focused) const {
  const Rect& r = rect();
  screen.Fill(r, U' ', Style::kNormal);
  screen.DrawFrame(r, FrameKind::kSingle, Style::kNormal);
  // The rows are: the top frame, the edit row, this separator, the list from top + 3, and the
  // bottom frame. That is why VisibleLines is height - 4; for example, height 10 gives 6 list
  // lines.
  const int separator = r.top + 2;
  screen.Put({separator, r.left}, glyph::kTeeLeft, Style::kNormal);
  for (int c = r.left + 1; c < r.right() - 1; ++c) {
    screen.Put({separator, c}, glyph::kHorizontal, Style::kNormal);
  }
  screen.Put({separator, r.right() - 1}, glyph::kTeeRight, Style::kNormal);
  edit_.Draw(screen, EditOrigin(), focused);

  const int inner = r.width - 2;
  // A line's item is list_top_ + line. The loop stops once the items run out, and the Fill above
  // leaves the remaining lines blank.
  for (int line = 0; line < VisibleLines(); ++line) {
    const int index = list_top_ + line;
    if (index >= size()) break;
    const Style style = index == selected_ ? Style::kHighlight : Style::kNormal;
    const Point at{FirstListRow() + line, r.left + 1};
    // Filling the whole inner width in the line's style makes the highlight of a short selected
    // item span the box.
    screen.Fill({at.row, at.column, 1, inner}, U' ', style);
    screen.PutText(at, items_[index], style, inner);
  }
  if (list_top_ > 0) {
    screen.Put({FirstListRow(), r.right() - 1}, glyph::kTriangleUp, Style::kNormal);
  }
  // For example, with 10 items, 6 visible lines and list_top_ 3: 3 + 6 = 9 < 10, so the down mark
  // shows.
  if (list_top_ + VisibleLines() < size()) {
    screen.Put({FirstListRow() + VisibleLines() - 1, r.right() - 1}, glyph::kTriangleDown,
               Style::kNormal);
  }
}

Reply ComboBox::HandleKey(const InputEvent& event) {
  if (event.IsKey(Key::kUp) || event.IsKey(Key::kDown)) {
    // With no items the arrow is still answered as handled.
    if (items_.empty()) return Reply::kHandled;
    const int step = event.key == Key::kUp ? -1 : 1;
    Choose(selected_ < 0 ? 0 : std::clamp(selected_ + step, 0, size() - 1));
    return Reply::kHandled;
  }
  // After an edit the selection is matched again: text equal to an item selects that line, and any
  // other text clears the selection.
  const Reply reply = edit_.HandleKey(event);
  if (reply == Reply::kHandled) MatchSelection();
  return reply;
}

Reply ComboBox::HandleClick(Point p) {
  const Rect& r = rect();
  if (p.row == EditOrigin().row) {
    edit_.PlaceCaret(p.column - EditOrigin().column);
    return Reply::kHandled;
  }
  const int line = p.row - FirstListRow();
  // Presses on the frame rows and the separator are taken but do nothing.
  if (line < 0 || line >= VisibleLines()) return Reply::kHandled;
  // On the right frame column a press scrolls by one only on the top or bottom line, and only
  // while that line's mark is shown.
  if (p.column == r.right() - 1) {
    if (line == 0 && list_top_ > 0) --list_top_;
    if (line == VisibleLines() - 1 && list_top_ + VisibleLines() < size()) ++list_top_;
    return Reply::kHandled;
  }
  // The column test leaves out the left frame, and the size test leaves out blank lines past the
  // last item.
  if (p.column > r.left && list_top_ + line < size()) Choose(list_top_ + line);
  return Reply::kHandled;
}

bool ComboBox::SetText(std::string_view text) {
  // The selection is matched again only when the field's text really changed.
  if (!edit_.SetText(text)) return false;
  MatchSelection();
  return true;
}

bool ComboBox::AddItem(std::string_view item) {
  // Duplicates are kept. Matching again can select the new item if the field already holds its
  // text.
  items_.emplace_back(item);
  MatchSelection();
  return true;
}

void ComboBox::Choose(int index) {
  selected_ = index;
  // The item's text is put in the field and wholly selected, so typing replaces it.
  edit_.SetText(items_[index]);
  edit_.SelectAll();
  ScrollToSelection();
}

void ComboBox::MatchSelection() {
  // Only equality with the field's whole text counts; among duplicates the first one wins.
  const auto it = std::find(items_.begin(), items_.end(), edit_.text());
  if (it != items_.end()) {
    selected_ = static_cast<int>(it - items_.begin());
    ScrollToSelection();
  } else {
    // No match leaves list_top_ where it was.
    selected_ = -1;
  }
}

void ComboBox::ScrollToSelection() {
  if (selected_ < 0) return;
  if (selected_ < list_top_) list_top_ = selected_;
  if (selected_ >= list_top_ + VisibleLines()) list_top_ = selected_ - VisibleLines() + 1;
}

void Button::Draw(CellBuffer& screen, bool focused) const {
  const Rect& r = rect();
  screen.Fill(r, U' ', Style::kNormal);
  screen.DrawFrame(r, FrameKind::kSingle, Style::kNormal);
  const int inner = r.width - 2;
  // The middle row: a height of 3 puts the caption at top + 1.
  const int row = r.top + r.height / 2;
  const Style style = focused ? Style::kHighlight : Style::kNormal;
  const Style key_style = focused ? Style::kHighlightKey : Style::kAccessKey;
  screen.Fill({row, r.left + 1, 1, inner}, U' ', style);
  const int length = std::min(static_cast<int>(caption_.text.size()), inner);
  // The caption is centred. For example, inner 10 and length 4 start it 3 cells in; a longer
  // caption starts at the left edge and is cut at the inner width.
  PutCaption(screen, {row, r.left + 1 + (inner - length) / 2}, caption_, style, key_style, inner);
}

Reply Button::HandleKey(const InputEvent& event) {
  // Other keys return kIgnored, so the toolkit's routing goes on to Tab and the access keys.
  if (event.IsKey(Key::kEnter) || (event.IsPlainChar() && event.ch == U' ')) {
    return Reply::kClicked;
  }
  return Reply::kIgnored;
}

bool Button::SetCaption(std::string_view caption) {
  Caption parsed = ParseCaption(caption);
  // Text and access index are compared together, so a caption that only moves its access letter
  // still counts as a change.
  if (parsed.text == caption_.text && parsed.access_index == caption_.access_index) return false;
  caption_ = std::move(parsed);
  return true;
}

}  // namespace trovane
