/*
 * Makes and removes the private copies a played archive member is read from. A copy's name joins
 * the prefix, this process's id, six template characters and the member's extension. The
 * destructor closes and unlinks the copy, and RemoveLeftoverMemberFiles reads the id back out of
 * such names to remove copies whose process is gone.
 */
#include "play/member_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <memory>
#include <vector>

#include "errors.h"

namespace trovane {
namespace {

constexpr std::string_view kPrefix = "trovane-play-";

bool IsDirectory(const char* path) {
  struct stat st {};
  return path != nullptr && *path != '\0' && stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

// The member's extension with its dot, when it is one a name can carry as it stands.
std::string ExtensionOf(std::string_view member) {
  const std::size_t slash = member.find_last_of('/');
  const std::string_view name = slash == std::string_view::npos ? member : member.substr(slash + 1);
  const std::size_t dot = name.find_last_of('.');
  // Example: "mods/intro.mod" gives ".mod"; ".hidden", "readme" or a suffix of more than eight
  // characters gives none.
  if (dot == std::string_view::npos || dot == 0 || name.size() - dot > 9) return {};
  for (const char c : name.substr(dot + 1)) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!plain) return {};
  }
  return std::string(name.substr(dot));
}

}  // namespace

std::string MemberFileDirectory() {
  for (const char* name : {"XDG_RUNTIME_DIR", "TMPDIR"}) {
    const char* value = std::getenv(name);
    // An unset or empty value, or one naming no directory, falls through to the next.
    if (IsDirectory(value)) return value;
  }
  return "/tmp";
}

MemberFile::MemberFile(const std::string& directory, std::string_view member) {
  const std::string extension = ExtensionOf(member);
  std::string name =
      directory + "/" + std::string(kPrefix) + std::to_string(getpid()) + "-XXXXXX" + extension;
  std::vector<char> buffer(name.begin(), name.end());
  buffer.push_back('\0');
  // mkstemps makes the file with mode 0600, under a name no one else holds.
  fd_ = mkostemps(buffer.data(), static_cast<int>(extension.size()), O_CLOEXEC);
  if (fd_ < 0) ThrowOsError(ErrorKind::kFile, errno, directory);
  path_.assign(buffer.data());
}

MemberFile::~MemberFile() {
  Close();
  unlink(path_.c_str());
}

void MemberFile::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

void RemoveLeftoverMemberFiles(const std::string& directory) {
  const std::unique_ptr<DIR, int (*)(DIR*)> stream(opendir(directory.c_str()), closedir);
  if (!stream) return;
  const int fd = dirfd(stream.get());
  while (const dirent* entry = readdir(stream.get())) {
    const std::string_view name = entry->d_name;
    if (name.substr(0, kPrefix.size()) != kPrefix) continue;
    const std::string_view rest = name.substr(kPrefix.size());
    pid_t pid = 0;
    const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), pid);
    // Names without a positive number followed by '-' after the prefix are passed over.
    if (error != std::errc() || end == rest.data() || *end != '-' || pid <= 0) continue;
    // A run still going keeps its copy; kill(pid, 0) asks without sending anything.
    if (kill(pid, 0) == 0 || errno != ESRCH) continue;
    struct stat st {};
    // Links are not followed, and only regular files owned by this user are removed.
    if (fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
        st.st_uid != geteuid()) {
      continue;
    }
    unlinkat(fd, entry->d_name, 0);
  }
}

}  // namespace trovane
