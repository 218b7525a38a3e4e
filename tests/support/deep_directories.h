#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>
#include <string>

namespace trovane {

// A chain of directories below `base`, each named `part`, made deep enough that the path of
// the deepest is longer than `length` bytes, with one file in the deepest. Made and removed
// through directory descriptors, since a path longer than PATH_MAX cannot be opened whole: the
// deepest directory is one that no walk by path can read, whoever runs the test, root
// included.
class DeepDirectories {
 public:
  DeepDirectories(const std::string& base, std::size_t length, const std::string& file,
                  std::string part = std::string(200, 'd'))
      : base_(base), part_(std::move(part)), deepest_(base) {
    int fd = open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    while (fd >= 0 && deepest_.size() <= length) {
      mkdirat(fd, part_.c_str(), 0755);
      const int next = openat(fd, part_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      close(fd);
      fd = next;
      deepest_ += "/" + part_;
      ++levels_;
    }
    if (fd < 0) throw std::runtime_error("cannot make the deep directories");
    const int out = openat(fd, file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (out >= 0) {
      [[maybe_unused]] const auto n = write(out, "deep\0", 5);
      close(out);
    }
    file_ = file;
    close(fd);
  }
  ~DeepDirectories() {
    // Down to the deepest, then each directory removed from its parent on the way back.
    for (int level = levels_; level > 0; --level) {
      int fd = open(base_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      for (int i = 1; i < level && fd >= 0; ++i) {
        const int next = openat(fd, part_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        close(fd);
        fd = next;
      }
      if (fd < 0) return;
      if (level == levels_) {
        const int deepest = openat(fd, part_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (deepest >= 0) {
          unlinkat(deepest, file_.c_str(), 0);
          close(deepest);
        }
      }
      unlinkat(fd, part_.c_str(), AT_REMOVEDIR);
      close(fd);
    }
  }
  DeepDirectories(const DeepDirectories&) = delete;
  DeepDirectories& operator=(const DeepDirectories&) = delete;

  // The path of the deepest directory, longer than the length asked for.
  const std::string& deepest() const { return deepest_; }

 private:
  std::string base_;
  std::string part_;
  std::string deepest_;
  std::string file_;
  int levels_ = 0;
};

}  // namespace trovane
