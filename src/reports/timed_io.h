#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

namespace trovane {

// How long a report waits for a destination that takes nothing (a printer out of paper, a FIFO
// that nobody reads, a spooler that does not finish) before it gives up, and what it does in the
// meantime: the terminal must still be answered while the program waits, so `tick` (the
// toolkit's Refresh, which may end the program by throwing) runs at least every kTickInterval.
struct TimedWait {
  std::chrono::milliseconds timeout;
  std::function<void()> tick;
};

// Short enough that a SIGTERM or a resize is answered within 50 ms while a report waits; a
// wake-up every 25 ms costs nothing a user could measure.
inline constexpr std::chrono::milliseconds kTickInterval{25};

// Writes all of `data` to `fd`, which is non-blocking. "Device timeout" when the destination
// takes no byte for timed_wait.timeout; "Device fault" when its reader has gone (the SIGPIPE that
// comes with that is taken on the way, so it never ends the program); else the system's text.
// Every error names `path`.
void TimedWrite(int fd, std::string_view data, const TimedWait& timed_wait,
                const std::string& path);

// Waits until a terminal device has sent everything it was given, which closing it would
// otherwise wait for without answering the terminal. "Device timeout", the rest discarded, when
// it sends nothing for timed_wait.timeout.
void TimedDrain(int fd, const TimedWait& timed_wait, const std::string& path);

// How a child process ended, or that it had not ended within timed_wait.timeout.
enum class ChildEnd { kSucceeded, kFailed, kStillRunning };

// Waits for the child `pid` to end, and reaps it when it does.
ChildEnd WaitForChild(pid_t pid, const TimedWait& timed_wait);

}  // namespace trovane
