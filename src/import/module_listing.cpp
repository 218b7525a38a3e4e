#include "import/module_listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <set>
#include <utility>

#include "import/archive_names.h"
#include "import/module_extensions.h"

namespace trovane {
namespace {

using Clock = std::chrono::steady_clock;

// The progress callback is told after this many files, and between directories after this
// long: often enough to keep a "Listing…" count moving and an Escape answered, seldom enough to
// cost nothing beside the walk.
constexpr std::size_t kFilesBetweenReports = 100;
constexpr auto kTimeBetweenReports = std::chrono::milliseconds(100);

char LowerAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
}

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (LowerAscii(text[i]) != prefix[i]) return false;
  }
  return true;
}

// Closes a directory stream however the walk leaves it.
using DirectoryStream = std::unique_ptr<DIR, int (*)(DIR*)>;

// One directory's entries that the listing cares about, as they were read.
struct DirectoryEntries {
  std::vector<std::string> files;           // module files' names
  std::vector<std::string> archives;        // archives' names
  std::vector<std::string> subdirectories;  // names; only when the tree is walked
};

// What an entry is, as far as the listing goes.
enum class EntryKind { kOther, kFile, kDirectory };

// Finds the entry's kind from the directory entry where the file system says it, and from the
// inode otherwise. A symbolic link counts as the regular file it leads to, never as a
// directory: a link to a directory above would make the walk go round for ever.
EntryKind KindOf(int directory_fd, const dirent& entry, bool name_matches, bool tree) {
  unsigned char type = entry.d_type;
  if (type == DT_UNKNOWN) {
    if (!name_matches && !tree) return EntryKind::kOther;
    struct stat st {};
    if (fstatat(directory_fd, entry.d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
      return EntryKind::kOther;
    }
    type = S_ISDIR(st.st_mode)   ? DT_DIR
           : S_ISREG(st.st_mode) ? DT_REG
           : S_ISLNK(st.st_mode) ? DT_LNK
                                 : DT_UNKNOWN;
  }
  if (type == DT_DIR) return tree ? EntryKind::kDirectory : EntryKind::kOther;
  if (!name_matches) return EntryKind::kOther;
  if (type == DT_REG) return EntryKind::kFile;
  if (type != DT_LNK) return EntryKind::kOther;
  struct stat st {};
  return fstatat(directory_fd, entry.d_name, &st, 0) == 0 && S_ISREG(st.st_mode)
             ? EntryKind::kFile
             : EntryKind::kOther;
}

// Reads the entries of the open directory at `path`; throws Error(ErrorKind::kFile, ...) with
// `path` when the directory cannot be read to its end.
DirectoryEntries ReadEntries(DirectoryStream& stream, const std::string& path,
                             const ModuleNameRule& rule, bool tree) {
  DirectoryEntries entries;
  const int fd = dirfd(stream.get());
  errno = 0;
  while (const dirent* entry = readdir(stream.get())) {
    const std::string_view name = entry->d_name;
    if (name.front() != '.') {
      const bool archive = IsArchiveName(name);
      switch (KindOf(fd, *entry, archive || rule.Matches(name), tree)) {
        case EntryKind::kFile:
          (archive ? entries.archives : entries.files).emplace_back(name);
          break;
        case EntryKind::kDirectory:
          entries.subdirectories.emplace_back(name);
          break;
        case EntryKind::kOther:
          break;
      }
    }
    errno = 0;
  }
  if (errno != 0) ThrowOsError(ErrorKind::kFile, errno, path);
  // std::string compares as unsigned bytes, as memcmp does.
  std::sort(entries.files.begin(), entries.files.end());
  std::sort(entries.archives.begin(), entries.archives.end());
  std::sort(entries.subdirectories.begin(), entries.subdirectories.end());
  return entries;
}

// The error for a directory that cannot be opened: one that is not there is a path not found,
// whatever part of it is missing.
Error DirectoryError(int error, const std::string& path) {
  const ErrorCode code =
      error == ENOENT || error == ENOTDIR ? ErrorCode::kPathNotFound : OsErrorCode(error);
  return Error(ErrorKind::kFile, code, path);
}

// Opens the directory at `path`. The directory the user named is followed when it is a
// symbolic link; a subdirectory found by the walk never is, even when it has been replaced by
// one since it was read.
DirectoryStream OpenDirectory(const std::string& path, bool follow_link) {
  const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (follow_link ? 0 : O_NOFOLLOW);
  const int fd = open(path.c_str(), flags);
  if (fd < 0) throw DirectoryError(errno, path);
  DIR* stream = fdopendir(fd);
  if (stream == nullptr) {
    const int error = errno;
    close(fd);
    throw DirectoryError(error, path);
  }
  return DirectoryStream(stream, closedir);
}

// A directory as an error names it: the walk ends its paths in '/', the user's never do.
std::string ShownDirectory(const std::string& directory) {
  return directory.size() > 1 && directory.back() == '/'
             ? directory.substr(0, directory.size() - 1)
             : directory;
}

// Walks one directory, or its tree, into a listing.
class Lister {
 public:
  Lister(const ModuleNameRule& rule, ListingDepth depth, ModuleListing& listing,
         const ListingProgress& progress)
      : rule_(rule),
        tree_(depth == ListingDepth::kTree),
        listing_(listing),
        progress_(progress),
        reported_files_(listing.paths.size()) {}

  bool List(const std::string& root) {
    // Directories still to walk, the next on top; each path ends in '/'.
    std::vector<std::string> pending{root};
    bool first = true;
    while (!pending.empty()) {
      const std::string directory = std::move(pending.back());
      pending.pop_back();
      DirectoryEntries entries;
      if (first) {
        first = false;
        entries = Read(directory, true);  // the directory named: its errors are the caller's
      } else {
        try {
          entries = Read(directory, false);
        } catch (const Error& error) {
          listing_.unreadable.push_back(error);
          continue;
        }
      }
      for (const std::string& name : entries.files) {
        listing_.paths.push_back(directory + name);
        if (listing_.paths.size() - reported_files_ >= kFilesBetweenReports && !Report()) {
          return false;
        }
      }
      for (const std::string& name : entries.archives) {
        listing_.archives.push_back(directory + name);
      }
      for (auto it = entries.subdirectories.rbegin(); it != entries.subdirectories.rend(); ++it) {
        pending.push_back(directory + *it + '/');
      }
      if (!pending.empty() && Clock::now() - reported_at_ >= kTimeBetweenReports && !Report()) {
        return false;
      }
    }
    return true;
  }

 private:
  DirectoryEntries Read(const std::string& directory, bool follow_link) {
    try {
      DirectoryStream stream = OpenDirectory(directory, follow_link);
      struct stat st {};
      if (fstat(dirfd(stream.get()), &st) != 0) ThrowOsError(ErrorKind::kFile, errno, directory);
      // A directory seen before (through a bind mount, or named twice) adds nothing new, and
      // walking it again could go round for ever.
      if (!walked_.emplace(st.st_dev, st.st_ino).second) return {};
      return ReadEntries(stream, directory, rule_, tree_);
    } catch (const Error& error) {
      throw error.WithPath(ShownDirectory(directory));
    }
  }

  bool Report() {
    reported_files_ = listing_.paths.size();
    reported_at_ = Clock::now();
    if (!progress_ || progress_(listing_.paths.size())) return true;
    listing_.stopped = true;
    return false;
  }

  const ModuleNameRule& rule_;
  const bool tree_;
  ModuleListing& listing_;
  const ListingProgress& progress_;
  std::size_t reported_files_;
  Clock::time_point reported_at_ = Clock::now();
  std::set<std::pair<dev_t, ino_t>> walked_;
};

}  // namespace

ModuleNameRule::ModuleNameRule() : ModuleNameRule(ModuleLibraryExtensions()) {}

ModuleNameRule::ModuleNameRule(std::vector<std::string> extensions)
    : extensions_(std::move(extensions)) {
  for (std::string& extension : extensions_) {
    std::transform(extension.begin(), extension.end(), extension.begin(), LowerAscii);
  }
  extensions_.emplace_back("mod");
  std::sort(extensions_.begin(), extensions_.end());
  extensions_.erase(std::unique(extensions_.begin(), extensions_.end()), extensions_.end());
}

bool IsModFileName(std::string_view name) {
  if (name.size() > 4 && StartsWithIgnoringCase(name, "mod.")) return true;
  return name.size() > 4 && StartsWithIgnoringCase(name.substr(name.size() - 4), ".mod");
}

bool ModuleNameRule::Matches(std::string_view name) const {
  if (name.size() > 4 && StartsWithIgnoringCase(name, "mod.")) return true;
  const auto dot = name.find_last_of('.');
  if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size()) return false;
  const std::string_view extension = name.substr(dot + 1);
  // No format's extension is longer; a long one is no module's, and needs no copy to tell.
  constexpr std::size_t kLongestExtension = 16;
  if (extension.size() > kLongestExtension) return false;
  std::string lower(extension);
  std::transform(lower.begin(), lower.end(), lower.begin(), LowerAscii);
  return std::binary_search(extensions_.begin(), extensions_.end(), lower);
}

bool ListModuleFiles(const std::string& directory, ListingDepth depth, const ModuleNameRule& rule,
                     ModuleListing& listing, const ListingProgress& progress) {
  const std::string root =
      directory.empty() || directory.back() != '/' ? directory + '/' : directory;
  return Lister(rule, depth, listing, progress).List(root);
}

bool HoldsSubdirectories(const std::string& directory) {
  try {
    DirectoryStream stream = OpenDirectory(directory, true);
    const int fd = dirfd(stream.get());
    while (const dirent* entry = readdir(stream.get())) {
      if (entry->d_name[0] == '.') continue;
      if (KindOf(fd, *entry, false, true) == EntryKind::kDirectory) return true;
    }
  } catch (const Error&) {
    // Unreadable: nothing to point at.
  }
  return false;
}

std::string_view FileNameOf(std::string_view path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string NormalisedAbsolutePath(std::string_view path, std::string_view current_directory) {
  std::vector<std::string_view> parts;
  const auto add_parts = [&parts](std::string_view text) {
    while (!text.empty()) {
      const auto slash = text.find('/');
      const std::string_view part = text.substr(0, slash);
      text = slash == std::string_view::npos ? std::string_view() : text.substr(slash + 1);
      if (part.empty() || part == ".") continue;
      if (part == "..") {
        if (!parts.empty()) parts.pop_back();
        continue;
      }
      parts.push_back(part);
    }
  };
  if (path.empty() || path.front() != '/') add_parts(current_directory);
  add_parts(path);
  std::string normalised;
  for (const std::string_view part : parts) {
    normalised += '/';
    normalised += part;
  }
  return normalised.empty() ? std::string("/") : normalised;
}

std::string NormalisedAbsolutePath(std::string_view path) {
  if (!path.empty() && path.front() == '/') return NormalisedAbsolutePath(path, "/");
  const std::unique_ptr<char, void (*)(void*)> current(getcwd(nullptr, 0), std::free);
  if (!current) ThrowOsError(ErrorKind::kFile, errno, std::string(path));
  return NormalisedAbsolutePath(path, current.get());
}

}  // namespace trovane
