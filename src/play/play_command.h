#pragma once

#include <functional>
#include <string>

#include "app.h"

namespace trovane {

// The boxes' words, which tests compare against.
inline constexpr std::string_view kPlayTitle = "Play";
inline constexpr std::string_view kNoFileToPlay = "This record has no file to play.";
inline constexpr std::string_view kNoPlayer =
    "No player found.\nSet TROVANE_PLAYER, or install openmpt123, xmp or mpv.";

// Play (Ctrl+P): hands the terminal to a player for the file of the record on show
// (App::record_path) and takes it back, the form drawn again, when the player ends. A record
// with no file, a file that cannot be read, or no player: a box that says which, and nothing
// runs. A player that ends with another status than 0 had the terminal to say why; the
// status line tells its status, so the user knows to look.
void Play(App& app);

// Writes the member `member` of the archive at `archive` to `fd`; throws Error of kind kFile
// naming what failed. The import's archive reader does it: the command table hands it in, so
// this folder never sees the archive library.
using MemberExtractor =
    std::function<void(const std::string& archive, const std::string& member, int fd)>;

// Play as above; a record of a member of an archive is played from a private copy of the
// member (member_file.h) that `extract` writes, removed when the player ends. Leftover copies
// of runs that were killed are removed first.
void Play(App& app, const MemberExtractor& extract);

}  // namespace trovane
