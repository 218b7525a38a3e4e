#pragma once

#include <cstdint>

// What the terminal hands the toolkit: keys already decoded, mouse presses, and the signals the
// toolkit answers. Widgets see keys, never terminal bytes.
namespace trovane {

enum class Key : std::uint8_t {
  kChar,  // a character (typed, or with Ctrl or Alt held)
  kEnter,
  kEscape,
  kTab,
  kBackTab,
  kLeft,
  kRight,
  kUp,
  kDown,
  kHome,
  kEnd,
  kBackspace,
  kDelete,
  kF10,
  kPageUp,
  kPageDown,
  kF1,
  kF2,
  kF3,
  kF4,
  kF5,
  kF6,
  kF7,
  kF8,
  kInsert,
};

struct InputEvent {
  enum class Kind : std::uint8_t {
    kNone,       // nothing came before the time ran out
    kKey,        // `key`; for kChar also `ch`, `ctrl`, `alt`; Home and End may carry `ctrl`
    kMouse,      // a press of the first button at `row`, `column`, or a turn of the wheel
                 // there when `wheel` is not 0
    kResize,     // the terminal changed its size
    kTerminate,  // SIGTERM, SIGHUP, SIGINT or SIGQUIT: `signal`
  };

  Kind kind = Kind::kNone;
  Key key = Key::kChar;
  // The character's Unicode code point; with Ctrl the upper-case letter ('C' for Ctrl+C).
  char32_t ch = 0;
  bool ctrl = false;
  bool alt = false;
  bool shift = false;  // with Left, Right, Home and End: extend the selection
  int row = 0;
  int column = 0;
  int wheel = 0;  // -1 the wheel turned away from the user (up), 1 towards the user (down)
  int signal = 0;

  bool IsKey(Key k) const { return kind == Kind::kKey && key == k; }
  // A character typed with no modifier.
  bool IsPlainChar() const { return kind == Kind::kKey && key == Key::kChar && !ctrl && !alt; }
  bool IsCtrl() const { return kind == Kind::kKey && key == Key::kChar && ctrl; }
  bool IsAlt() const { return kind == Kind::kKey && key == Key::kChar && alt; }
  bool IsWheel() const { return kind == Kind::kMouse && wheel != 0; }
};

// How a widget, a menu or a box took an event.
enum class Reply : std::uint8_t {
  kIgnored,  // not its event: routing goes on
  kHandled,  // taken; the screen may have changed
  kRefused,  // taken but not allowed (a character with no code page 437 form): beep
  kClicked,  // a button or an entry was clicked; for a box, it has its answer
};

}  // namespace trovane
