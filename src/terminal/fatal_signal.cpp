#include "terminal/fatal_signal.h"

#include <signal.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <vector>

namespace trovane {

namespace {

constexpr std::array<int, 5> kFatalSignals{SIGBUS, SIGSEGV, SIGILL, SIGFPE, SIGABRT};

}  // namespace

// What the handler reads, made before it is installed and never changed while it is.
struct FatalSignalBlock {
  std::string restore;
  termios modes{};
  std::array<std::string, kFatalSignals.size()> lines;
  std::array<struct sigaction, kFatalSignals.size()> previous{};
  // A stack of its own, so that a SIGSEGV from an exhausted stack is answered too; empty when
  // one was already set up (by a sanitizer, say).
  std::vector<char> stack;
  stack_t previous_stack{};
};

namespace {

// The one static variable of the program, the exception to its rule: a signal handler is given
// nothing but the signal's number, so what it needs can only be found through a static. It
// points at an immutable block, is set before the handler is installed and cleared after it is
// taken away; a pointer that fits one atomic word is safe to read inside the handler.
std::atomic<const FatalSignalBlock*> fatal_block{nullptr};
static_assert(std::atomic<const FatalSignalBlock*>::is_always_lock_free);

void WriteAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

// Async-signal-safe throughout: write, tcsetattr, sigaction and raise only.
void OnFatalSignal(int signal, siginfo_t* info, void*) {
  const int saved_errno = errno;
  const FatalSignalBlock* block = fatal_block.load(std::memory_order_acquire);
  bool reinstated = false;
  if (block != nullptr) {
    WriteAll(STDOUT_FILENO, block->restore);
    tcsetattr(STDOUT_FILENO, TCSANOW, &block->modes);
    for (std::size_t i = 0; i < kFatalSignals.size(); ++i) {
      if (kFatalSignals[i] != signal) continue;
      WriteAll(STDERR_FILENO, block->lines[i]);
      reinstated = sigaction(signal, &block->previous[i], nullptr) == 0;
    }
  }
  if (!reinstated) ::signal(signal, SIG_DFL);
  errno = saved_errno;
  // A fault of the instruction itself comes again on return, now under the disposition the
  // program had before, which sees it as it really was; a signal that was sent is sent again
  // and, blocked while this handler runs, arrives as the handler returns.
  if (info == nullptr || info->si_code <= 0 || signal == SIGABRT) raise(signal);
}

}  // namespace

std::string FatalSignalLine(int signal, std::string_view note) {
  const char* name = sigabbrev_np(signal);
  const char* description = sigdescr_np(signal);
  std::string line = "trovane: fatal signal ";
  line += name != nullptr ? "SIG" + std::string(name) : std::to_string(signal);
  if (description != nullptr) line += std::string(" (") + description + ")";
  if (!note.empty()) {
    line += ' ';
    for (std::size_t i = 0; i < note.size(); ++i) {
      const auto byte = static_cast<unsigned char>(note[i]);
      // U+0080 to U+009F are C2 80 to C2 9F in UTF-8.
      const bool c1 = byte == 0xC2 && i + 1 < note.size() &&
                      static_cast<unsigned char>(note[i + 1]) >= 0x80 &&
                      static_cast<unsigned char>(note[i + 1]) <= 0x9F;
      if (byte < 0x20 || byte == 0x7F || c1) {
        const unsigned value = c1 ? static_cast<unsigned char>(note[++i]) : byte;
        char escaped[5];
        std::snprintf(escaped, sizeof escaped, "\\x%02X", value);
        line += escaped;
      } else {
        line += note[i];
      }
    }
  }
  line += '\n';
  return line;
}

FatalSignalGuard::FatalSignalGuard(std::string_view restore, const termios& modes,
                                   std::string_view note)
    : block_(std::make_unique<FatalSignalBlock>()) {
  block_->restore = restore;
  block_->modes = modes;
  for (std::size_t i = 0; i < kFatalSignals.size(); ++i) {
    block_->lines[i] = FatalSignalLine(kFatalSignals[i], note);
    sigaction(kFatalSignals[i], nullptr, &block_->previous[i]);
  }
  stack_t current{};
  if (sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) != 0) {
    block_->stack.resize(std::max<std::size_t>(SIGSTKSZ, 64 * 1024));
    stack_t own{};
    own.ss_sp = block_->stack.data();
    own.ss_size = block_->stack.size();
    if (sigaltstack(&own, &block_->previous_stack) != 0) block_->stack.clear();
  }
  fatal_block.store(block_.get(), std::memory_order_release);
  struct sigaction action {};
  action.sa_sigaction = OnFatalSignal;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  for (const int signal : kFatalSignals)
    sigaction(signal, &action, nullptr);
}

FatalSignalGuard::~FatalSignalGuard() {
  for (std::size_t i = 0; i < kFatalSignals.size(); ++i)
    sigaction(kFatalSignals[i], &block_->previous[i], nullptr);
  fatal_block.store(nullptr, std::memory_order_release);
  if (!block_->stack.empty()) sigaltstack(&block_->previous_stack, nullptr);
}

}  // namespace trovane
