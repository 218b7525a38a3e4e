#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "form/form.h"
#include "form/list_source.h"

namespace trovane {

enum class Event : std::uint8_t { kLoad, kClick };

// Message box styles and the answers boxes give (the first numbers are the DOS program's).
// kYesNoCancelAll asks a question that comes once per file of a long command: Yes, No, Cancel,
// Yes to All, No to All, where the two "All" answers hold for the rest of that command.
// kOkSkipErrors reports one file's error: OK, or Skip Errors to go on without further error
// boxes for the rest of that command.
enum class BoxStyle : int {
  kOk = 0,
  kYesNoCancel = 3,
  kYesNo = 4,
  kYesNoCancelAll = 32,
  kOkSkipErrors = 33
};
enum class Answer : int {
  kOk = 1,
  kCancel = 2,
  kYes = 6,
  kNo = 7,
  kYesToAll = 32,
  kNoToAll = 33,
  kSkipErrors = 34
};

// Ends the run with an exit status. Thrown by EndProgram, and by the toolkit on SIGTERM,
// SIGHUP, SIGINT and SIGQUIT with 128 + the signal's number; caught only by main, so every
// destructor runs and the catalogue is closed cleanly before the status is returned. Not a
// std::exception: no command's error handling takes it.
struct ProgramEnd {
  int status;
};

// The forms toolkit: draws the one form (form/form.h) and runs its event loop. Texts are code
// page 437 bytes, as the catalogue holds them.
class Toolkit {
 public:
  using Handler = std::function<void(ControlId, Event)>;

  virtual ~Toolkit() = default;

  // Loads the form, raises its Load event through `handler`, then turns every click into a
  // call of `handler` until the program ends, which it always does by throwing ProgramEnd.
  virtual void RunForm(const Handler& handler) = 0;
  // Draws the form at once (during Load).
  virtual void ShowForm() = 0;

  virtual void SetText(ControlId control, std::string_view text) = 0;
  virtual std::string GetText(ControlId control) const = 0;
  virtual void SetCaption(ControlId control, std::string_view caption) = 0;
  virtual void AddListItem(ControlId control, std::string_view item) = 0;

  // Modal. A CR, an LF or the pair ends a line of `message`.
  virtual Answer MessageBox(std::string_view message, BoxStyle style, std::string_view title) = 0;
  // Modal. OK or closing the box gives the field's text; Cancel gives the empty text.
  virtual std::string InputBox(std::string_view prompt, std::string_view title,
                               std::string_view default_answer) = 0;

  // Modal: the list window over the form, showing `source` from where it stands. True once the
  // user chose a line (the source has been told which, by Choose); false when he closed the
  // window with nothing chosen.
  virtual bool ShowList(ListSource& source) = 0;

  // Modal: a box headed `title` showing `lines` (the locale's encoding), scrolled as the help
  // box is; a line wider than the box goes on on the rows below. A control character shows as
  // its picture, never reaching the terminal. Escape, F3 or the close mark close it.
  virtual void ShowDetails(std::string_view title, const std::vector<std::string>& lines) = 0;

  // Ends the program with exit status 0 (throws ProgramEnd).
  [[noreturn]] virtual void EndProgram() = 0;

  // For long commands: shows what has changed, at most about 30 times a second, and answers
  // the terminal's signals: a resize redraws (at most as often, however many come); SIGTERM,
  // SIGHUP, SIGINT and SIGQUIT end the program by throwing ProgramEnd from inside Refresh.
  // A call reads a clock, and looks for signals (one non-blocking read) only when a
  // millisecond or more has passed since it last looked, so it costs next to nothing when
  // there is nothing to show and may be called for every record. A command that calls it at
  // least every few milliseconds has its signals answered within a few milliseconds. So that
  // signals are answered within a second in every state, a command calls it at least once a
  // second for as long as it runs, also while it waits on a pipe, a device or a child process
  // (wait for at most a second at a time, then call Refresh).
  virtual void Refresh() = 0;
  // Whether the next Refresh draws the screen (a long command's frames come about 30 times a
  // second): a command that shows each item it works on need only put on the form the items a
  // frame will show. True for a toolkit that shows every Refresh.
  virtual bool FrameDue() const { return true; }

  // A long command learns here that the user pressed Escape while it ran: true once per
  // press, and cleared as it is read. Refresh notes the press (at its own pace, about 30 times
  // a second). Every other key and mouse press typed meanwhile is kept, in order, for whatever
  // waits for the user next (a box the command opens, or the form once it ends), as a terminal
  // keeps type-ahead; only Ctrl+L acts at once. A press left untaken when a command ends does
  // not reach the next command.
  virtual bool TakeStopRequest() = 0;
  // Whether something typed meanwhile (a key, a mouse press, Escape) waits, as Refresh has
  // gathered it: work inside a box that the user overtakes by typing on (a list's filter
  // walking a large catalogue) gives up, and the box takes what was typed next. While a box is
  // open, Escape is kept for it as any other key, not taken as a stop request.
  virtual bool InputWaiting() const { return false; }

  // Row 23, below the form: a path, as the file system's bytes (the locale's encoding). Shown
  // as the locale shows it, bytes that cannot be shown as a replacement mark, never as control
  // codes; a path wider than the screen loses its left end to "…". Empty clears the row.
  virtual void SetPathRow(std::string_view path) = 0;
  // Row 23 for a record whose file is gone: kMissingMark, then the path as SetPathRow shows
  // it. The mark stays whole when the path loses its left end.
  static constexpr std::string_view kMissingMark = "missing: ";
  virtual void SetMissingPathRow(std::string_view path) {
    SetPathRow(std::string(kMissingMark) + std::string(path));
  }
  // Row 24, the status line, shows the keys' hints while the program waits. A long command
  // shows its progress there (drawn at Refresh's pace; the hints come back when the command
  // ends) and then its result, which stays until the next key or mouse press. Texts are in the
  // locale's encoding, shown as SetPathRow shows a path, cut at the right end with "…".
  virtual void ShowProgress(std::string_view text) = 0;
  virtual void ShowResult(std::string_view text) = 0;

  // Runs before every wait for the user: the event loop, a message box, an input box, and a
  // program given the terminal.
  virtual void SetIdleHook(std::function<void()> hook) = 0;

  // Hands the terminal to another program and takes it back when it ends, the way a mail
  // program runs an editor: the idle hook runs first (so no transaction stays open while the
  // program runs, however long), the screen leaves full-screen mode, and the program runs
  // with the terminal in the modes it had before this program started. `argv[0]` names the
  // program (a path, or a name looked up on PATH); the rest are its arguments, passed as they
  // are, never through a shell. It runs with every signal at its default disposition and none
  // blocked. What is typed at the terminal meanwhile (Ctrl+C included) is the program's;
  // SIGTERM or SIGHUP to this program ends that program and then this one (ProgramEnd with
  // 128 + the signal's number). When it ends, the form comes back, drawn again whole at the
  // terminal's size then, and nothing typed for the program is taken as a key for the form.
  // Returns its exit status (128 + the signal's number when a signal ended it); throws Error
  // when it cannot be started (the form is back by then).
  virtual int RunProgram(const std::vector<std::string>& argv) = 0;
};

}  // namespace trovane
