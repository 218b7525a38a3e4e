/*
 * Runs a program in a forked child with stdin from /dev/null and stdout and stderr on two pipes.
 * The parent gathers both streams until each pipe reaches end of file or 60 seconds pass, kills a
 * child still holding a pipe at that point, and reaps it.
 */
#include "e2e/run_command.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include "support/pty_session.h"

namespace trovane {

CommandOutcome RunCommand(const std::vector<std::string>& argv,
                          const std::map<std::string, std::string>& env,
                          const std::string& directory) {
  // O_CLOEXEC keeps these ends out of the executed program; dup2 clears the flag on the copies
  // made at descriptors 0, 1 and 2.
  int out[2];
  int err[2];
  if (pipe2(out, O_CLOEXEC) != 0) return {};
  if (pipe2(err, O_CLOEXEC) != 0) {
    close(out[0]);
    close(out[1]);
    return {};
  }
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_RDONLY);
    dup2(null, STDIN_FILENO);
    dup2(out[1], STDOUT_FILENO);
    dup2(err[1], STDERR_FILENO);
    setenv("XDG_DATA_HOME", PtySession::kNoDataHome, 1);
    for (const auto& [name, value] : env)
      setenv(name.c_str(), value.c_str(), 1);
    if (!directory.empty() && chdir(directory.c_str()) != 0) _exit(127);
    // execvp takes non-const char pointers, so the arguments are copied into strings the child
    // owns.
    std::vector<std::string> owned = argv;
    std::vector<char*> pointers;
    for (std::string& arg : owned)
      pointers.push_back(arg.data());
    pointers.push_back(nullptr);
    execvp(pointers[0], pointers.data());
    _exit(127);
  }
  // The parent must drop its write ends, or read would never see end of file.
  close(out[1]);
  close(err[1]);
  CommandOutcome outcome;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* into[2] = {&outcome.out, &outcome.err};
  int open_pipes = 2;
  while (open_pipes > 0 && std::chrono::steady_clock::now() < deadline) {
    // The 100 ms timeout lets the deadline be checked even when the child writes nothing.
    if (poll(fds, 2, 100) <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        into[i]->append(buffer, static_cast<std::size_t>(n));
      } else {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open_pipes;
      }
    }
  }
  for (const pollfd& fd : fds) {
    if (fd.fd >= 0) close(fd.fd);
  }
  if (open_pipes > 0) kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  // A killed child or one ended by a signal leaves status at -1.
  if (open_pipes == 0 && WIFEXITED(status)) outcome.status = WEXITSTATUS(status);
  return outcome;
}

}  // namespace trovane
