/*
 * Looks up the form's control and menu tables by id, and names ids and shortcut values.
 */
#include "form/form.h"

#include <algorithm>

namespace trovane {

const ControlSpec* FindControl(ControlId id) {
  const auto it = std::find_if(kControls.begin(), kControls.end(),
                               [id](const ControlSpec& c) { return c.id == id; });
  return it == kControls.end() ? nullptr : &*it;
}

const MenuSpec* FindMenu(ControlId id) {
  const auto it = std::find_if(kMenus.begin(), kMenus.end(),
                               [id](const MenuSpec& m) { return m.id == id; });
  return it == kMenus.end() ? nullptr : &*it;
}

std::string_view ControlName(ControlId id) {
  // Checks the form first, then the controls, then the menu entries; an id found in none gives an
  // empty name.
  if (id == kForm.id) return kForm.name;
  if (const auto* control = FindControl(id)) return control->name;
  if (const auto* menu = FindMenu(id)) return menu->name;
  return {};
}

std::string ShortcutName(std::uint16_t shortcut) {
  const int code = shortcut & 0xFF;
  // The high byte picks the kind: CtrlKey('A') is 0x0401, which gives Ctrl+A, and FunctionKey(2)
  // is 0x0802, which gives F2. A Ctrl code outside 1 to 26 shows as Ctrl+?.
  switch (shortcut & 0xFF00) {
    case kCtrlShortcut:
      return std::string("Ctrl+") +
             (code >= 1 && code <= 26 ? static_cast<char>('A' + code - 1) : '?');
    case kFunctionKeyShortcut:
      return "F" + std::to_string(code);
    default:
      return {};
  }
}

}  // namespace trovane
