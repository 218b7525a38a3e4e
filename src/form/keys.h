#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "form/form.h"

// The form's own keys as data: the toolkit binds them from this table and the help box lists
// them from it, so the two cannot disagree. The menu's keys (Alt with a title's letter, the
// Ctrl shortcuts) come from the menu table, the buttons' Alt keys from their captions.
namespace trovane {

enum class FormKey : std::uint8_t {
  kF1,
  kF2,
  kF3,
  kF10,
  kPageDown,
  kPageUp,
  kCtrlHome,
  kCtrlEnd,
  kWheelDown,  // the mouse wheel turned towards the user, over the form
  kWheelUp,
  kTab,
  kShiftTab,
  kCtrlL,
  kLast = kCtrlL,  // a new key goes above this and becomes kLast: tests walk every key
};

enum class KeyAction : std::uint8_t {
  kClick,          // clicks `control`, so the key runs exactly what the click runs
  kHelp,           // opens the help box
  kMenu,           // highlights the menu bar, or leaves it
  kFocusNext,      // the next control in tab order
  kFocusPrevious,  // the previous one
  kRedraw,         // draws the whole screen again
};

struct KeySpec {
  FormKey key;
  std::string_view name;  // as the help box and the status line name the key
  KeyAction action;
  ControlId control;      // for kClick
  std::string_view help;  // what the key does, for the help box
  std::string_view hint;  // a word for the status line; empty when the key is not hinted
};

// Page keys and the wheel act only on the form: a box, an open drop-down or the active menu
// bar takes every key first.
inline constexpr std::array<KeySpec, 13> kFormKeys{{
    {FormKey::kF1, "F1", KeyAction::kHelp, ControlId::Trovane, "This list of keys", "Help"},
    {FormKey::kF2, "F2", KeyAction::kClick, ControlId::mnuSearchList,
     "The list of records, with a filter", "List"},
    {FormKey::kF3, "F3", KeyAction::kClick, ControlId::mnuDataDetails,
     "Everything known of the record on show", ""},
    {FormKey::kF10, "F10", KeyAction::kMenu, ControlId::Trovane, "The menu bar", "Menu"},
    {FormKey::kPageDown, "PgDn", KeyAction::kClick, ControlId::cmdNext, "Next record", "Next"},
    {FormKey::kPageUp, "PgUp", KeyAction::kClick, ControlId::cmdPrevious, "Previous record",
     "Previous"},
    {FormKey::kCtrlHome, "Ctrl+Home", KeyAction::kClick, ControlId::mnuDataTop, "First record", ""},
    {FormKey::kCtrlEnd, "Ctrl+End", KeyAction::kClick, ControlId::mnuDataBottom, "Last record", ""},
    {FormKey::kWheelDown, "Wheel down", KeyAction::kClick, ControlId::cmdNext, "Next record", ""},
    {FormKey::kWheelUp, "Wheel up", KeyAction::kClick, ControlId::cmdPrevious, "Previous record",
     ""},
    {FormKey::kTab, "Tab", KeyAction::kFocusNext, ControlId::Trovane, "Next field or button", ""},
    {FormKey::kShiftTab, "Shift+Tab", KeyAction::kFocusPrevious, ControlId::Trovane,
     "Previous field or button", ""},
    {FormKey::kCtrlL, "Ctrl+L", KeyAction::kRedraw, ControlId::Trovane, "Draw the screen again",
     ""},
}};

// Keys the widgets and boxes take for themselves: not bound here, only described for the
// help box.
struct KeyNote {
  std::string_view name;
  std::string_view help;
};
inline constexpr std::array<KeyNote, 7> kWidgetKeys{{
    {"Left, Right", "Move in a field (with Shift: select)"},
    {"Home, End", "Start or end of a field (with Shift: select)"},
    {"Backspace, Del", "Erase in a field"},
    {"Up, Down", "Walk the Quality list; move in a menu"},
    {"Enter, Space", "Click the focused button"},
    {"Escape", "Close a menu or a box"},
    {"Y, N", "Answer Yes or No in a question"},
}};

// The letter that opens a menu title with Alt: the caption's first, in either case.
constexpr char TitleLetter(std::string_view caption) {
  if (caption.empty()) return 0;
  const char c = caption[0];
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// The entry of a form key.
constexpr const KeySpec& FindFormKey(FormKey key) {
  for (const KeySpec& entry : kFormKeys) {
    if (entry.key == key) return entry;
  }
  return kFormKeys[0];  // every FormKey has its row; a test holds that
}

}  // namespace trovane
