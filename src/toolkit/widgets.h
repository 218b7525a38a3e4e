#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/cell_buffer.h"
#include "toolkit/edit_field.h"
#include "terminal/input_event.h"
#include "form/form.h"

namespace trovane {

// The form's client area starts below the title row and the menu bar, inside the frame.
inline constexpr Point kClientOrigin{kForm.top + 2, kForm.left + 1};

// Where a control of the form stands on the screen.
Rect ScreenRect(const ControlSpec& control);

// A control on the form: draws itself into the screen and takes the events routed to it.
class Widget {
 public:
  Widget(ControlId id, Rect rect) : id_(id), rect_(rect) {}
  virtual ~Widget() = default;
  Widget(const Widget&) = delete;
  Widget& operator=(const Widget&) = delete;

  ControlId id() const { return id_; }
  const Rect& rect() const { return rect_; }

  virtual bool TakesFocus() const { return false; }
  virtual void Draw(CellBuffer& screen, bool focused) const = 0;
  // A key while the widget has the focus.
  virtual Reply HandleKey(const InputEvent& /*event*/) { return Reply::kIgnored; }
  // A mouse press inside rect(); a widget that takes the focus has just been given it.
  virtual Reply HandleClick(Point /*p*/) { return Reply::kIgnored; }
  // The focus arrived by Tab or Shift+Tab.
  virtual void FocusFromKeyboard() {}
  // The focus went to another widget.
  virtual void LoseFocus() {}
  // Where the terminal's cursor stands while the widget has the focus; none hides it.
  virtual std::optional<Point> Cursor() const { return std::nullopt; }

  // Each returns true when what the widget shows changed.
  virtual bool SetText(std::string_view /*text*/) { return false; }
  virtual std::string Text() const { return {}; }
  virtual bool SetCaption(std::string_view /*caption*/) { return false; }
  virtual bool AddItem(std::string_view /*item*/) { return false; }

  // The upper-case letter that clicks the widget with Alt; 0 for none.
  virtual char AccessKey() const { return 0; }

 private:
  ControlId id_;
  Rect rect_;
};

// Builds the widget of a control of the form.
std::unique_ptr<Widget> MakeWidget(const ControlSpec& control);

// A text field with a single-line frame around it: three rows, the text in the middle one.
class FramedField {
 public:
  explicit FramedField(Rect rect, int max_length = EditField::kMaxLength)
      : rect_(rect), field_(rect.width - 2, max_length) {}

  const Rect& rect() const { return rect_; }
  EditField& field() { return field_; }
  const EditField& field() const { return field_; }

  void Draw(CellBuffer& screen, bool focused) const;
  // Puts the caret under the press.
  void Click(Point p);
  Point Cursor() const { return field_.Cursor(TextOrigin()); }

 private:
  Point TextOrigin() const { return {rect_.top + 1, rect_.left + 1}; }

  Rect rect_;
  EditField field_;
};

class Label : public Widget {
 public:
  Label(ControlId id, Rect rect, std::string_view caption) : Widget(id, rect), caption_(caption) {}

  void Draw(CellBuffer& screen, bool focused) const override;
  bool SetCaption(std::string_view caption) override;
  const std::string& caption() const { return caption_; }

 private:
  std::string caption_;
};

class TextBox : public Widget {
 public:
  // Typing stops at `max_length` bytes.
  TextBox(ControlId id, Rect rect, std::string_view text, int max_length);

  bool TakesFocus() const override { return true; }
  void Draw(CellBuffer& screen, bool focused) const override;
  Reply HandleKey(const InputEvent& event) override { return box_.field().HandleKey(event); }
  Reply HandleClick(Point p) override;
  void FocusFromKeyboard() override { box_.field().SelectAll(); }
  void LoseFocus() override { box_.field().LeaveFocus(); }
  std::optional<Point> Cursor() const override { return box_.Cursor(); }
  bool SetText(std::string_view text) override { return box_.field().SetText(text); }
  std::string Text() const override { return box_.field().text(); }

  const EditField& field() const { return box_.field(); }

 private:
  FramedField box_;
};

// A combo box whose list is always shown beneath its edit field, inside one frame: the edit
// field on the second row, a separator, the list, the bottom frame. Up and Down walk the list
// and put the line into the field; a mouse press on a line does the same. Marks on the right
// frame show that the list goes on above or below, and a press on one scrolls it.
class ComboBox : public Widget {
 public:
  ComboBox(ControlId id, Rect rect, std::string_view text);

  bool TakesFocus() const override { return true; }
  void Draw(CellBuffer& screen, bool focused) const override;
  Reply HandleKey(const InputEvent& event) override;
  Reply HandleClick(Point p) override;
  void FocusFromKeyboard() override { edit_.SelectAll(); }
  void LoseFocus() override { edit_.LeaveFocus(); }
  std::optional<Point> Cursor() const override { return edit_.Cursor(EditOrigin()); }
  bool SetText(std::string_view text) override;
  std::string Text() const override { return edit_.text(); }
  bool AddItem(std::string_view item) override;

  // The list line that matches the field, or the one last walked to; -1 for none.
  int selected() const { return selected_; }
  int list_top() const { return list_top_; }
  int VisibleLines() const { return rect().height - 4; }
  // The screen row of the list's first line.
  int FirstListRow() const { return rect().top + 3; }

 private:
  Point EditOrigin() const { return {rect().top + 1, rect().left + 1}; }
  void Choose(int index);
  void MatchSelection();
  void ScrollToSelection();
  int size() const { return static_cast<int>(items_.size()); }

  EditField edit_;
  std::vector<std::string> items_;
  int selected_ = -1;
  int list_top_ = 0;
};

// A three-row command button: a frame with the caption centred in it, its access-key letter
// marked. Enter or Space clicks the focused button.
class Button : public Widget {
 public:
  Button(ControlId id, Rect rect, std::string_view caption)
      : Widget(id, rect), caption_(ParseCaption(caption)) {}

  bool TakesFocus() const override { return true; }
  void Draw(CellBuffer& screen, bool focused) const override;
  Reply HandleKey(const InputEvent& event) override;
  Reply HandleClick(Point /*p*/) override { return Reply::kClicked; }
  bool SetCaption(std::string_view caption) override;
  char AccessKey() const override { return caption_.AccessKey(); }

 private:
  Caption caption_;
};

}  // namespace trovane
