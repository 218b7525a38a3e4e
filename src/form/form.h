#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

// The one form, its controls and its menu, as data: the toolkit draws what these tables say.
// Places and sizes are character cells; a control's Top and Left count from the client area's
// top left cell.
namespace trovane {

// Every control in list order: the form, its 26 controls, its 30 menu entries.
enum class ControlId : std::uint8_t {
  Trovane,
  txtFileName,
  lblFileName,
  lblTrackTitle,
  txtTrackTitle,
  lblFileSize,
  txtFileSize,
  lblFileDate,
  txtFileDate,
  lblFileTime,
  txtFileTime,
  lblPatterns,
  txtPatterns,
  lblPlayTime,
  txtPlayTime,
  cmbQuality,
  lblQuality,
  lblInstruments,
  txtInstruments,
  lblSource,
  txtSource,
  lblNotes,
  txtNotes,
  cmdPrevious,
  cmdNext,
  cmdClear,
  lblIndex,
  mnuData,
  mnuDataAdd,
  mnuDataBottom,
  mnuDataClear,
  mnuDataDelete,
  mnuDataReadDirectory,
  mnuDataRecord,
  mnuDataTop,
  mnuDataUpdate,
  mnuDataReadDirectoryTree,
  mnuDataPlay,
  mnuDataDetails,
  mnuDataRemoveMissing,
  mnuIndex,
  mnuIndexFileName,
  mnuIndexFileSize,
  mnuIndexQuality,
  mnuIndexSource,
  mnuIndexTrackTitle,
  mnuReports,
  mnuReportsFileList,
  mnuReportsPrintCollection,
  mnuReportsExport,
  mnuReportsDuplicates,
  mnuSearch,
  mnuSearchFileName,
  mnuSearchTrackTitle,
  mnuSearchList,
  mnuAbout,
  mnuQuit,
};

enum class ControlKind : std::uint8_t { kLabel, kTextBox, kComboBox, kCommandButton };

struct FormSpec {
  ControlId id;
  std::string_view name;
  std::string_view caption;
  int top, left, height, width;  // on the 80 x 25 screen
  int border_style;
  bool control_box, min_button, max_button;
  int back_color, fore_color;
};

struct ControlSpec {
  ControlId id;
  std::string_view name;
  ControlKind kind;
  int top, left, height, width;
  std::string_view caption;  // a label's caption, a button's caption, a box's initial text
  int tab_index;
  // The most bytes typing puts in a text box: its record field's width, so the form never
  // shows what will not be stored. 0: no limit of its own (a number, whose reading checks its
  // range; a control that takes no typing).
  int max_length = 0;
};

struct MenuSpec {
  ControlId id;
  std::string_view name;
  int level;                 // 1 belongs to the nearest level-0 entry above it
  std::string_view caption;  // the entry's text; the shortcut's name beside it is ShortcutName's
  std::uint16_t shortcut;    // CtrlKey or FunctionKey; 0 for none
};

// The screen the form is laid out on: the terminal's cell buffer has the same size.
inline constexpr int kScreenRows = 25;
inline constexpr int kScreenColumns = 80;

// A shortcut value is a key in one 16-bit number: the high byte says what kind of key, the low
// byte which one. Ctrl+letter is the letter's control code under kCtrlShortcut; a function key
// is its number under kFunctionKeyShortcut.
inline constexpr std::uint16_t kCtrlShortcut = 4 << 8;
inline constexpr std::uint16_t kFunctionKeyShortcut = 8 << 8;

constexpr std::uint16_t CtrlKey(char letter) {
  return static_cast<std::uint16_t>(kCtrlShortcut | (letter - 'A' + 1));
}
constexpr std::uint16_t FunctionKey(int number) {
  return static_cast<std::uint16_t>(kFunctionKeyShortcut | number);
}
// The menu table binds its Ctrl shortcuts itself; a function key beside an entry is bound by
// the form's key table (form/keys.h), which clicks that entry.
constexpr bool IsCtrlShortcut(std::uint16_t shortcut) {
  return (shortcut & 0xFF00) == kCtrlShortcut;
}

inline constexpr FormSpec kForm{ControlId::Trovane, "Trovane", "Trovane", 1, 1, 22, 78,
                                2, true, true, true, 7, 0};

// The form's client area: below the title row and the menu bar, inside the frame.
inline constexpr int kClientRows = kForm.height - 3;
inline constexpr int kClientColumns = kForm.width - 2;

using enum ControlKind;
inline constexpr std::array<ControlSpec, 26> kControls{{
    {ControlId::txtFileName, "txtFileName", kTextBox, 2, 0, 3, 18, " ", 1, 15},
    {ControlId::lblFileName, "lblFileName", kLabel, 1, 0, 1, 12, "File Name:", 0},
    {ControlId::lblTrackTitle, "lblTrackTitle", kLabel, 6, 0, 1, 12, "Track Title:", 15},
    {ControlId::txtTrackTitle, "txtTrackTitle", kTextBox, 7, 0, 3, 35, " ", 5, 20},
    {ControlId::lblFileSize, "lblFileSize", kLabel, 1, 20, 1, 12, "File Size:", 16},
    {ControlId::txtFileSize, "txtFileSize", kTextBox, 2, 20, 3, 15, " ", 2},
    {ControlId::lblFileDate, "lblFileDate", kLabel, 1, 36, 1, 12, "File Date:", 17},
    {ControlId::txtFileDate, "txtFileDate", kTextBox, 2, 36, 3, 12, " ", 3, 10},
    {ControlId::lblFileTime, "lblFileTime", kLabel, 1, 49, 1, 12, "File Time:", 18},
    {ControlId::txtFileTime, "txtFileTime", kTextBox, 2, 49, 3, 12, " ", 4, 10},
    {ControlId::lblPatterns, "lblPatterns", kLabel, 6, 36, 1, 9, "Patterns:", 19},
    {ControlId::txtPatterns, "txtPatterns", kTextBox, 7, 36, 3, 12, " ", 6, 3},
    {ControlId::lblPlayTime, "lblPlayTime", kLabel, 6, 49, 1, 12, "Play Time:", 20},
    {ControlId::txtPlayTime, "txtPlayTime", kTextBox, 7, 49, 3, 12, " ", 7, 10},
    {ControlId::cmbQuality, "cmbQuality", kComboBox, 12, 52, 7, 6, " ", 11},
    {ControlId::lblQuality, "lblQuality", kLabel, 11, 52, 1, 9, "Quality:", 21},
    {ControlId::lblInstruments, "lblInstruments", kLabel, 11, 0, 1, 12, "Instruments:", 22},
    {ControlId::txtInstruments, "txtInstruments", kTextBox, 12, 0, 3, 12, " ", 8, 5},
    {ControlId::lblSource, "lblSource", kLabel, 11, 14, 1, 12, "Source:", 23},
    {ControlId::txtSource, "txtSource", kTextBox, 12, 14, 3, 35, " ", 9, 30},
    {ControlId::lblNotes, "lblNotes", kLabel, 15, 14, 1, 12, "Notes:", 24},
    {ControlId::txtNotes, "txtNotes", kTextBox, 16, 14, 3, 35, " ", 10, 60},
    {ControlId::cmdPrevious, "cmdPrevious", kCommandButton, 7, 63, 3, 12, "&Previous", 13},
    {ControlId::cmdNext, "cmdNext", kCommandButton, 10, 63, 3, 12, "&Next", 14},
    {ControlId::cmdClear, "cmdClear", kCommandButton, 4, 63, 3, 12, "&Clear", 12},
    {ControlId::lblIndex, "lblIndex", kLabel, 0, 62, 1, 13, "", 25},
}};

inline constexpr std::array<MenuSpec, 30> kMenus{{
    {ControlId::mnuData, "mnuData", 0, "Data", 0},
    {ControlId::mnuDataAdd, "mnuDataAdd", 1, "Add", CtrlKey('A')},
    {ControlId::mnuDataBottom, "mnuDataBottom", 1, "Bottom", CtrlKey('B')},
    {ControlId::mnuDataClear, "mnuDataClear", 1, "Clear", CtrlKey('C')},
    {ControlId::mnuDataDelete, "mnuDataDelete", 1, "Delete", CtrlKey('D')},
    {ControlId::mnuDataReadDirectory, "mnuDataReadDirectory", 1, "Read Directory", 0},
    {ControlId::mnuDataRecord, "mnuDataRecord", 1, "Records", CtrlKey('R')},
    {ControlId::mnuDataTop, "mnuDataTop", 1, "Top", CtrlKey('T')},
    {ControlId::mnuDataUpdate, "mnuDataUpdate", 1, "Update", CtrlKey('U')},
    {ControlId::mnuDataReadDirectoryTree, "mnuDataReadDirectoryTree", 1, "Read Directory Tree", 0},
    {ControlId::mnuDataPlay, "mnuDataPlay", 1, "Play", CtrlKey('P')},
    {ControlId::mnuDataDetails, "mnuDataDetails", 1, "Details...", FunctionKey(3)},
    {ControlId::mnuDataRemoveMissing, "mnuDataRemoveMissing", 1, "Remove Missing Records...", 0},
    {ControlId::mnuIndex, "mnuIndex", 0, "Index", 0},
    {ControlId::mnuIndexFileName, "mnuIndexFileName", 1, "File Name", 0},
    {ControlId::mnuIndexFileSize, "mnuIndexFileSize", 1, "File Size", 0},
    {ControlId::mnuIndexQuality, "mnuIndexQuality", 1, "Quality", 0},
    {ControlId::mnuIndexSource, "mnuIndexSource", 1, "Source", 0},
    {ControlId::mnuIndexTrackTitle, "mnuIndexTrackTitle", 1, "Track Title", 0},
    {ControlId::mnuReports, "mnuReports", 0, "Reports", 0},
    {ControlId::mnuReportsFileList, "mnuReportsFileList", 1, "File List", 0},
    {ControlId::mnuReportsPrintCollection, "mnuReportsPrintCollection", 1, "Print Collection", 0},
    {ControlId::mnuReportsExport, "mnuReportsExport", 1, "Export...", 0},
    {ControlId::mnuReportsDuplicates, "mnuReportsDuplicates", 1, "Duplicates...", 0},
    {ControlId::mnuSearch, "mnuSearch", 0, "Search", 0},
    {ControlId::mnuSearchFileName, "mnuSearchFileName", 1, "File Name", 0},
    {ControlId::mnuSearchTrackTitle, "mnuSearchTrackTitle", 1, "Track Title", 0},
    {ControlId::mnuSearchList, "mnuSearchList", 1, "List...", FunctionKey(2)},
    {ControlId::mnuAbout, "mnuAbout", 0, "About", 0},
    {ControlId::mnuQuit, "mnuQuit", 0, "Quit", 0},
}};

// The entry of a control or a menu entry; nullptr when `id` is not of that list.
const ControlSpec* FindControl(ControlId id);
const MenuSpec* FindMenu(ControlId id);
// The name of any control, the form and menu entries included.
std::string_view ControlName(ControlId id);
// The name of a shortcut value, as the drop-down shows it beside its entry and the help lists
// it: "Ctrl+A", "F2"; empty for none.
std::string ShortcutName(std::uint16_t shortcut);

}  // namespace trovane
