#include "reports/timed_io.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>

#include "errors.h"

namespace trovane {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Runs the tick whenever kTickInterval has passed since the last one.
class Ticker {
 public:
  explicit Ticker(const TimedWait& timed_wait) : timed_wait_(timed_wait) {}
  void Tick(Clock::time_point now) {
    if (now - last_ < kTickInterval) return;
    last_ = now;
    if (timed_wait_.tick) timed_wait_.tick();
  }
  // How long a wait may last before the next tick is due.
  milliseconds UntilDue(Clock::time_point now) const {
    return std::max(milliseconds(1), std::chrono::ceil<milliseconds>(last_ + kTickInterval - now));
  }

 private:
  const TimedWait& timed_wait_;
  Clock::time_point last_ = Clock::now();
};

// Holds SIGPIPE back on this thread while a pipe or FIFO is written. A write to a pipe whose
// reader has gone then fails with EPIPE instead of ending the program, and the signal it raised
// is taken before the mask is restored. Child processes start with default dispositions, which
// ignoring the signal for the whole program would not give them.
class PipeSignalHeld {
 public:
  PipeSignalHeld() {
    sigemptyset(&pipe_);
    sigaddset(&pipe_, SIGPIPE);
    sigset_t pending;
    sigpending(&pending);
    // One that was pending before is not ours to take.
    was_pending_ = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &pipe_, &saved_);
  }
  ~PipeSignalHeld() {
    if (broken_ && !was_pending_) {
      const timespec now{0, 0};
      while (sigtimedwait(&pipe_, nullptr, &now) < 0 && errno == EINTR) {
      }
    }
    pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
  }
  PipeSignalHeld(const PipeSignalHeld&) = delete;
  PipeSignalHeld& operator=(const PipeSignalHeld&) = delete;
  void Broken() { broken_ = true; }

 private:
  sigset_t pipe_;
  sigset_t saved_;
  bool was_pending_ = false;
  bool broken_ = false;
};

}  // namespace

void TimedWrite(int fd, std::string_view data, const TimedWait& timed_wait,
                const std::string& path) {
  PipeSignalHeld held;
  Ticker ticker(timed_wait);
  auto last_progress = Clock::now();
  while (!data.empty()) {
    const ssize_t n = write(fd, data.data(), data.size());
    const auto now = Clock::now();
    if (n > 0) {
      data.remove_prefix(static_cast<std::size_t>(n));
      last_progress = now;
      ticker.Tick(now);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EPIPE) {
      held.Broken();
      Throw(ErrorKind::kFile, ErrorCode::kDeviceFault, path);
    }
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
      ThrowOsError(ErrorKind::kFile, errno, path);
    }
    // The destination takes nothing for now: wait until it does, answering the terminal.
    const auto left = last_progress + timed_wait.timeout - now;
    if (left <= Clock::duration::zero()) Throw(ErrorKind::kFile, ErrorCode::kDeviceTimeout, path);
    pollfd ready{fd, POLLOUT, 0};
    const auto wait = std::min(ticker.UntilDue(now), std::chrono::ceil<milliseconds>(left));
    if (poll(&ready, 1, static_cast<int>(wait.count())) < 0 && errno != EINTR) {
      ThrowOsError(ErrorKind::kFile, errno, path);
    }
    ticker.Tick(Clock::now());
  }
}

void TimedDrain(int fd, const TimedWait& timed_wait, const std::string& path) {
  Ticker ticker(timed_wait);
  auto last_progress = Clock::now();
  int last_queued = -1;
  int queued = 0;
  while (ioctl(fd, TIOCOUTQ, &queued) == 0 && queued > 0) {
    const auto now = Clock::now();
    if (last_queued < 0 || queued < last_queued) last_progress = now;
    last_queued = queued;
    const auto left = last_progress + timed_wait.timeout - now;
    if (left <= Clock::duration::zero()) {
      tcflush(fd, TCOFLUSH);
      Throw(ErrorKind::kFile, ErrorCode::kDeviceTimeout, path);
    }
    ticker.Tick(now);
    // A byte takes about a millisecond at 9600 baud, so a short nap loses little.
    std::this_thread::sleep_for(
        std::min({milliseconds(20), ticker.UntilDue(now), std::chrono::ceil<milliseconds>(left)}));
  }
}

ChildEnd WaitForChild(pid_t pid, const TimedWait& timed_wait) {
  Ticker ticker(timed_wait);
  const auto deadline = Clock::now() + timed_wait.timeout;
  // Most spoolers are done at once; a slow one is looked at every 50 ms.
  milliseconds nap(1);
  while (true) {
    int status = 0;
    const pid_t ended = waitpid(pid, &status, WNOHANG);
    if (ended == pid) {
      return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? ChildEnd::kSucceeded
                                                           : ChildEnd::kFailed;
    }
    if (ended < 0 && errno != EINTR) return ChildEnd::kFailed;  // reaped by someone else
    const auto now = Clock::now();
    if (now >= deadline) return ChildEnd::kStillRunning;
    ticker.Tick(now);
    std::this_thread::sleep_for(
        std::min({nap, ticker.UntilDue(now), std::chrono::ceil<milliseconds>(deadline - now)}));
    nap = std::min(nap * 2, milliseconds(50));
  }
}

}  // namespace trovane
