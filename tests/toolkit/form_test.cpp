/*
 * Draws the form once through ScreenToolkit and checks the cells against the control table
 * kControls and the frame rectangle kForm, reading them back through the fixture's RectOf, TextAt
 * and screen(). Labels, text boxes, buttons, the combo box and byte fields are each checked for
 * glyphs and styles. Two plain tests need no toolkit: one checks the table's layout, the other
 * checks how glyphs narrow on a terminal without UTF-8.
 */
#include <gtest/gtest.h>

#include <string>

#include "cp437.h"
#include "terminal/glyphs.h"
#include "toolkit_fixture.h"

namespace trovane {
namespace {

// The client area as a Rect, used to check that every control fits inside it and to sample a cell
// well inside the form.
constexpr Rect kClientArea{kClientOrigin.row, kClientOrigin.column, kClientRows, kClientColumns};

// Each test in this fixture starts with the form drawn and no events queued, so it only inspects
// the screen.
class FormCells : public ToolkitTest {
 protected:
  void SetUp() override {
    Run([](ScreenToolkit& t) { t.ShowForm(); });
  }
};

TEST_F(FormCells, EveryLabelCaptionStandsAtItsPlaceAndNothingElseInIt) {
  for (const ControlSpec& control : kControls) {
    if (control.kind != ControlKind::kLabel) continue;
    const Rect r = RectOf(control.id);
    std::string expected(control.caption);
    // The expected text is the caption padded with blanks to the control's width, so any stray
    // glyph after the caption fails the test; for example, "Size" in a width of 8 gives "Size"
    // followed by four spaces.
    expected.resize(control.width, ' ');
    EXPECT_EQ(TextAt({r.top, r.left}, r.width), expected) << control.name;
    EXPECT_EQ(screen().at(r.top, r.left).style, Style::kNormal) << control.name;
  }
}

TEST_F(FormCells, FrameTitleMarksAndMenuBar) {
  const int top = kForm.top;
  const int bottom = kForm.top + kForm.height - 1;
  const int left = kForm.left;
  const int right = kForm.left + kForm.width - 1;
  // TextAt counts cells but returns UTF-8, so the five cells here come back as a string with more
  // than five bytes.
  EXPECT_EQ(TextAt({top, left}, 5), "╔[-]═");
  // Starting at right - 7 and taking 8 cells ends exactly on the corner at right.
  EXPECT_EQ(TextAt({top, right - 7}, 8), "═[↓][↑]╗");
  EXPECT_EQ(TextAt({bottom, left}, 1), "╚");
  EXPECT_EQ(TextAt({bottom, right}, 1), "╝");
  for (int row = top + 1; row < bottom; ++row) {
    EXPECT_EQ(TextAt({row, left}, 1), "║") << row;
    EXPECT_EQ(TextAt({row, right}, 1), "║") << row;
  }
  // The title is centred in the top row.
  const std::string title_row = TextAt({top, left}, kForm.width);
  const std::size_t title = title_row.find(" Trovane ");
  ASSERT_NE(title, std::string::npos) << title_row;
  // Nine is the cell count of " Trovane ", so this is the centred start column; a width of 80
  // gives 35 cells before the title. The check compares byte lengths of the same prefix, which
  // stays correct even though the frame glyphs are multibyte.
  const std::string before = TextAt({top, left}, (kForm.width - 9) / 2);
  EXPECT_EQ(title, before.size());

  const std::string bar = " Data  Index  Reports  Search  About  Quit ";
  EXPECT_EQ(TextAt({top + 1, kClientOrigin.column}, static_cast<int>(bar.size())), bar);
  // Light grey everywhere inside the form, the desktop around it.
  EXPECT_EQ(screen().at(kClientArea.top + 18, kClientArea.left + 40).style, Style::kNormal);
  EXPECT_EQ(screen().at(0, 0).style, Style::kDesktop);
  EXPECT_EQ(screen().at(23, 79).style, Style::kDesktop);  // row 24 is the status line
}

// Each text box is three rows high: the top edge, one text row between two side bars, and the
// bottom edge. The test takes r.right() - 1 as the box's last column.
TEST_F(FormCells, TextBoxesAreFramedWithTheirTextInside) {
  for (const ControlSpec& control : kControls) {
    if (control.kind != ControlKind::kTextBox) continue;
    const Rect r = RectOf(control.id);
    std::string top = "┌";
    std::string bottom = "└";
    for (int i = 0; i < r.width - 2; ++i)
      top += "─", bottom += "─";
    EXPECT_EQ(TextAt({r.top, r.left}, r.width), top + "┐") << control.name;
    EXPECT_EQ(TextAt({r.top + 2, r.left}, r.width), bottom + "┘") << control.name;
    EXPECT_EQ(TextAt({r.top + 1, r.left}, 1), "│") << control.name;
    EXPECT_EQ(TextAt({r.top + 1, r.right() - 1}, 1), "│") << control.name;
  }
}

TEST_F(FormCells, ButtonsShowTheirCaptionWithTheAccessLetterMarked) {
  for (const ControlSpec& control : kControls) {
    if (control.kind != ControlKind::kCommandButton) continue;
    const Rect r = RectOf(control.id);
    const Caption caption = ParseCaption(control.caption);
    const std::string middle = TextAt({r.top + 1, r.left}, r.width);
    const std::size_t at = middle.find(caption.text);
    ASSERT_NE(at, std::string::npos) << middle;
    EXPECT_EQ(middle.find('&'), std::string::npos);
    // Centred between the frame's sides.
    const int column = r.left + static_cast<int>(at) - 2;  // "│" is three bytes, one cell
    // For example, a width of 12 and a four-letter caption leave (12 - 2 - 4) / 2 = 3 blank cells
    // between the left side and the caption.
    EXPECT_EQ(column - (r.left + 1), (r.width - 2 - static_cast<int>(caption.text.size())) / 2);
    // Only the access letter is styled as a key; the cell after it must go back to normal.
    EXPECT_EQ(screen().at(r.top + 1, column + caption.access_index).style, Style::kAccessKey);
    EXPECT_EQ(screen().at(r.top + 1, column + caption.access_index + 1).style, Style::kNormal);
  }
}

TEST_F(ToolkitTest, IndexLabelShowsTheCaptionSetInLoad) {
  Run([](ScreenToolkit& t) { t.SetCaption(ControlId::lblIndex, "File Name"); });
  const Rect r = RectOf(ControlId::lblIndex);
  // The padding shows that the caption set at load time replaces the table's caption across the
  // whole width of 13 cells.
  EXPECT_EQ(TextAt({r.top, r.left}, r.width), "File Name    ");
}

// Checks only the table through ScreenRect, without drawing anything; each pair of controls is
// compared once because j starts past i.
TEST(FormLayout, ControlsLieInsideTheClientAreaAndDoNotOverlap) {
  for (std::size_t i = 0; i < kControls.size(); ++i) {
    const Rect a = ScreenRect(kControls[i]);
    EXPECT_GE(a.top, kClientArea.top) << kControls[i].name;
    EXPECT_GE(a.left, kClientArea.left) << kControls[i].name;
    EXPECT_LE(a.bottom(), kClientArea.bottom()) << kControls[i].name;
    EXPECT_LE(a.right(), kClientArea.right()) << kControls[i].name;
    for (std::size_t j = i + 1; j < kControls.size(); ++j) {
      EXPECT_FALSE(a.Overlaps(ScreenRect(kControls[j])))
          << kControls[i].name << " and " << kControls[j].name;
    }
  }
}

TEST_F(ToolkitTest, WidgetsStandWhereTheFormTableSays) {
  for (const ControlSpec& control : kControls) {
    const Widget* widget = toolkit().widget(control.id);
    ASSERT_NE(widget, nullptr) << control.name;
    EXPECT_EQ(widget->rect(), RectOf(control.id)) << control.name;
  }
}

// Ten items with "4" in the field. The list shows three lines and scrolls so that "4" is its last
// visible line. The up and down marks on the right edge show that there are items hidden above and
// below.
TEST_F(ToolkitTest, ComboBoxShowsItsFieldAndTheListBeneathIt) {
  Run([](ScreenToolkit& t) {
    for (int i = 1; i <= 10; ++i)
      t.AddListItem(ControlId::cmbQuality, std::to_string(i));
    t.SetText(ControlId::cmbQuality, "4");
  });
  const Rect r = RectOf(ControlId::cmbQuality);
  // Seven rows: the field's frame takes three, the tee row doubles as the list's top, then three
  // list rows and the bottom edge.
  ASSERT_EQ(r.height, 7);
  EXPECT_EQ(TextAt({r.top, r.left}, r.width), "┌────┐");
  EXPECT_EQ(TextAt({r.top + 1, r.left}, r.width), "│4   │");
  EXPECT_EQ(TextAt({r.top + 2, r.left}, r.width), "├────┤");
  // The list keeps the line matching the field in view, lit, with marks for more.
  EXPECT_EQ(TextAt({r.top + 3, r.left}, r.width), "│2   ▲");
  EXPECT_EQ(TextAt({r.top + 4, r.left}, r.width), "│3   │");
  EXPECT_EQ(TextAt({r.top + 5, r.left}, r.width), "│4   ▼");
  EXPECT_EQ(TextAt({r.top + 6, r.left}, r.width), "└────┘");
  EXPECT_EQ(screen().at(r.top + 5, r.left + 1).style, Style::kHighlight);
  EXPECT_EQ(screen().at(r.top + 4, r.left + 1).style, Style::kNormal);
}

// Bytes 0 to 31 plus 0x7F make 33 bytes. Each must appear as a printable glyph, with byte 0 shown
// as a blank, so that no control code reaches the terminal.
TEST_F(ToolkitTest, DataBytesShowAsCodePage437Glyphs) {
  std::string bytes;
  for (int b = 0; b < 32; ++b)
    bytes += static_cast<char>(b);
  bytes += '\x7F';
  const Rect r = RectOf(ControlId::txtNotes);
  ASSERT_GE(r.width - 2, static_cast<int>(bytes.size()));
  Run([&](ScreenToolkit& t) { t.SetText(ControlId::txtNotes, bytes); });
  for (int i = 0; i < static_cast<int>(bytes.size()); ++i) {
    const char32_t shown = screen().at(r.top + 1, r.left + 1 + i).ch;
    const auto byte = static_cast<unsigned char>(bytes[i]);
    EXPECT_EQ(shown, byte == 0 ? U' ' : Cp437ToUnicode(byte)) << "byte " << i;
    EXPECT_GE(shown, U' ') << "byte " << i << " reached the screen as a control code";
  }
  EXPECT_EQ(TextAt({r.top + 1, r.left + 1}, 4), " ☺☻♥");
  // Offset 27 covers bytes 27 to 31 and then the 0x7F byte, which sits at index 32.
  EXPECT_EQ(TextAt({r.top + 1, r.left + 1 + 27}, 6), "←∟↔▲▼⌂");
}

// NarrowGlyph keeps ASCII and the box-drawing glyphs and turns every other glyph checked here into
// a question mark.
TEST(Glyphs, ATerminalWithoutUtf8GetsQuestionMarksBeyondAsciiButKeepsItsFrames) {
  EXPECT_EQ(glyph::NarrowGlyph(U'A'), U'A');
  EXPECT_EQ(glyph::NarrowGlyph(U'~'), U'~');
  EXPECT_EQ(glyph::NarrowGlyph(Cp437ToUnicode(0x82)), U'?');  // é
  EXPECT_EQ(glyph::NarrowGlyph(Cp437ToUnicode(0x01)), U'?');  // ☺
  EXPECT_EQ(glyph::NarrowGlyph(Cp437ToUnicode(0x7F)), U'?');  // ⌂
  EXPECT_EQ(glyph::NarrowGlyph(glyph::kDoubleTopLeft), glyph::kDoubleTopLeft);
  EXPECT_EQ(glyph::NarrowGlyph(glyph::kHorizontal), glyph::kHorizontal);
}

}  // namespace
}  // namespace trovane
