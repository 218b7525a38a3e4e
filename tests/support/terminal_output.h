#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string>

namespace trovane {

// What `work` writes to standard output and standard error, which are the terminal while the
// program runs: both go to the file `capture` meanwhile, and come back afterwards.
inline std::string WrittenToTheTerminal(const std::string& capture,
                                        const std::function<void()>& work) {
  const int sink = open(capture.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (sink < 0) throw std::runtime_error("cannot open " + capture);
  std::fflush(stdout);
  std::fflush(stderr);
  const int saved_out = dup(STDOUT_FILENO);
  const int saved_err = dup(STDERR_FILENO);
  dup2(sink, STDOUT_FILENO);
  dup2(sink, STDERR_FILENO);
  const auto restore = [&] {
    std::fflush(stdout);
    std::fflush(stderr);
    dup2(saved_out, STDOUT_FILENO);
    dup2(saved_err, STDERR_FILENO);
    close(saved_out);
    close(saved_err);
    close(sink);
  };
  try {
    work();
  } catch (...) {
    restore();
    throw;
  }
  restore();
  std::ifstream in(capture, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace trovane
