#pragma once

#include <string>
#include <string_view>

// A module inside an archive is played from a copy of its own: a private temporary file that
// lives exactly as long as the player runs. Its name says which run made it, so that a later
// start removes what a killed run left.
namespace trovane {

// Where the copies go: $XDG_RUNTIME_DIR (private to the user, emptied at logout) when it names
// a directory, else $TMPDIR, else /tmp.
std::string MemberFileDirectory();

class MemberFile {
 public:
  // Creates "trovane-play-<pid>-XXXXXX" (with the member's extension, so a player knows the
  // format by name) in `directory`, mode 0600, opened for writing. Errors are of kind kFile
  // and name the directory.
  MemberFile(const std::string& directory, std::string_view member);
  // Removes the file.
  ~MemberFile();
  MemberFile(const MemberFile&) = delete;
  MemberFile& operator=(const MemberFile&) = delete;

  int fd() const { return fd_; }
  const std::string& path() const { return path_; }
  // Closes the descriptor, once the member is written, so the player reads it whole.
  void Close();

 private:
  std::string path_;
  int fd_ = -1;
};

// Removes the copies in `directory` left by runs that no longer exist (a killed program never
// removed its own), and only this user's: at start-up, and before each copy is made. Another
// run's copy, still playing, stays. Never fails: what cannot be removed is left.
void RemoveLeftoverMemberFiles(const std::string& directory);

}  // namespace trovane
