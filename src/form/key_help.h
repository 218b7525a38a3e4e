#pragma once

#include <string>
#include <vector>

// What the help box and the status line say about the keys, made from the tables that bind
// them (form/keys.h, the menu table, the buttons' captions), never written out by hand.
namespace trovane {

// The help box's lines: headings, and under each one line per key, its name in a column of
// its own, then what it does. Plain ASCII, at most kHelpWidth characters each.
inline constexpr int kHelpWidth = 60;
std::vector<std::string> HelpLines();
// The list window's keys, for F1 pressed in it.
std::vector<std::string> ListHelpLines();

// The status line while the program waits: the keys worth knowing first, each with a word.
struct KeyHint {
  std::string key;
  std::string word;
};
std::vector<KeyHint> Hints();
// The hints as one line: "F1 Help  F10 Menu  …  Ctrl+P Play  Alt+Q Quit".
std::string KeyHints();

}  // namespace trovane
