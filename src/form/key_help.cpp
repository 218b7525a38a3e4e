/*
 * Builds the help box's lines and the status line's key hints from the key, menu and control
 * tables, so the text follows whatever those tables bind. HelpLines lists four sections: the
 * form's keys with the buttons' Alt keys, the menu titles, the Ctrl shortcuts and the widget keys.
 * Every row goes through KeyLine, so names share one column. Hints takes the hinted form keys plus
 * the Play and Quit menu entries, and KeyHints joins them into one line.
 */
#include "form/key_help.h"

#include <algorithm>
#include <string_view>

#include "form/form.h"
#include "form/keys.h"

namespace trovane {
namespace {

// Wide enough for the longest key name ("Backspace, Del") and two blanks.
constexpr std::size_t kNameColumn = 16;

// Pads the name so help starts at column kNameColumn + 2, but always leaves at least one blank
// after it. For "F1", "  F1" is 4 long and max(5, 18) gives 18. The result is then cut to
// kHelpWidth.
std::string KeyLine(std::string_view name, std::string_view help) {
  std::string line = "  ";
  line += name;
  line.resize(std::max(line.size() + 1, kNameColumn + 2), ' ');
  line += help;
  if (line.size() > static_cast<std::size_t>(kHelpWidth)) line.resize(kHelpWidth);
  return line;
}

// A button's caption marks its Alt key with "&" ("&&" is a plain "&").
char AccessLetter(std::string_view caption) {
  // Stops before the last character, so a trailing "&" marks nothing. For "E&xit" the loop finds i
  // = 1 and returns 'X'; a caption with only "&&" returns 0.
  for (std::size_t i = 0; i + 1 < caption.size(); ++i) {
    if (caption[i] != '&') continue;
    if (caption[i + 1] == '&') {
      ++i;
      continue;
    }
    return TitleLetter(caption.substr(i + 1));
  }
  return 0;
}

std::string PlainCaption(std::string_view caption) {
  std::string plain;
  for (std::size_t i = 0; i < caption.size(); ++i) {
    // Drops each "&" but keeps the character after it, so "&&" yields one "&"; a final lone "&" is
    // kept.
    if (caption[i] == '&' && i + 1 < caption.size()) ++i;
    plain += caption[i];
  }
  return plain;
}

std::string AltName(char letter) {
  return std::string("Alt+") + letter;
}

// The list window's own keys: while it is open, every key is its.
constexpr KeyNote kListKeys[] = {
    {"Enter, dbl-click", "Show the selected record on the form"},
    {"Escape", "Close the list, changing nothing"},
    {"Typing", "Filter: name, path, title, source, notes"},
    {"F4, Ctrl+S", "Sort by the next column that has an order"},
    {"Shift+F4, Ctrl+R", "Turn the order round"},
    {"Click a heading", "Sort by its column; again: turn round"},
    {"Insert", "Mark or unmark the line and step down"},
    {"Ctrl+A, Ctrl+N", "Mark every line the filter keeps; none"},
    {"F5, F6, F7", "Set Source, Notes, Quality of the marked"},
    {"F8", "Delete the marked records (asks first)"},
};

}  // namespace

std::vector<std::string> HelpLines() {
  std::vector<std::string> lines;
  lines.push_back("On the form");
  for (const KeySpec& key : kFormKeys)
    lines.push_back(KeyLine(key.name, key.help));
  for (const ControlSpec& control : kControls) {
    if (control.kind != ControlKind::kCommandButton) continue;
    const char letter = AccessLetter(control.caption);
    // A button whose caption marks no letter gets no Alt row.
    if (letter == 0) continue;
    lines.push_back(KeyLine(AltName(letter), "Click " + PlainCaption(control.caption)));
  }

  lines.push_back("");
  lines.push_back("Menus");
  std::string_view title;
  for (const MenuSpec& menu : kMenus) {
    if (menu.level != 0) continue;
    // A title counts as having entries when the next table row is deeper; the last row never has
    // any.
    const bool has_entries = &menu != &kMenus.back() && (&menu + 1)->level > 0;
    lines.push_back(
        KeyLine(AltName(TitleLetter(menu.caption)),
                has_entries ? std::string(menu.caption) + " menu" : std::string(menu.caption)));
  }

  lines.push_back("");
  lines.push_back("Shortcuts (when no box or menu is open)");
  for (const MenuSpec& menu : kMenus) {
    // Top-level rows only update the title, so each later shortcut row reads "title: caption" for
    // the menu it sits under.
    if (menu.level == 0) title = menu.caption;
    // A function key is listed with the form's keys, which bind it.
    if (!IsCtrlShortcut(menu.shortcut)) continue;
    lines.push_back(KeyLine(ShortcutName(menu.shortcut),
                            std::string(title) + ": " + std::string(menu.caption)));
  }

  lines.push_back("");
  lines.push_back("In fields, menus and boxes");
  for (const KeyNote& note : kWidgetKeys)
    lines.push_back(KeyLine(note.name, note.help));
  return lines;
}

std::vector<std::string> ListHelpLines() {
  std::vector<std::string> lines;
  lines.push_back("In the list; its top frame says where the selected");
  lines.push_back("line stands, among how many, and how many are marked");
  for (const KeyNote& note : kListKeys)
    lines.push_back(KeyLine(note.name, note.help));
  // The movement keys share one row after the table's rows.
  lines.push_back(KeyLine("Up, Down, PgUp, ...", "Move; the wheel too"));
  return lines;
}

std::vector<KeyHint> Hints() {
  std::vector<KeyHint> hints;
  for (const KeySpec& key : kFormKeys) {
    if (!key.hint.empty()) hints.push_back({std::string(key.name), std::string(key.hint)});
  }
  // What a collector does most after looking a record up, and how to leave, for whoever does
  // not know the menu yet.
  if (const MenuSpec* play = FindMenu(ControlId::mnuDataPlay)) {
    hints.push_back({ShortcutName(play->shortcut), std::string(play->caption)});
  }
  if (const MenuSpec* quit = FindMenu(ControlId::mnuQuit)) {
    hints.push_back({AltName(TitleLetter(quit->caption)), std::string(quit->caption)});
  }
  return hints;
}

std::string KeyHints() {
  std::string line;
  for (const KeyHint& hint : Hints()) {
    // Two blanks separate hints, and none lead the line.
    if (!line.empty()) line += "  ";
    line += hint.key + " " + hint.word;
  }
  return line;
}

}  // namespace trovane
