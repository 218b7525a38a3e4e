/*
 * Tells archive names by a case-insensitive suffix test, and turns member paths into catalogue
 * keys: relative paths stay as they are, absolute or ".."-climbing ones shrink to their last real
 * name.
 */
#include "import/archive_names.h"

#include <array>

namespace trovane {
namespace {

bool EndsWithIgnoringCase(std::string_view text, std::string_view suffix) {
  if (text.size() <= suffix.size()) return false;  // a name that is only ".zip" is hidden
  const std::string_view end = text.substr(text.size() - suffix.size());
  for (std::size_t i = 0; i < suffix.size(); ++i) {
    // Only ASCII A–Z are lowered, by adding 32, so "SONGS.ZIP" matches ".zip"; every other byte is
    // compared as it is.
    const char c = end[i] >= 'A' && end[i] <= 'Z' ? static_cast<char>(end[i] + 32) : end[i];
    if (c != suffix[i]) return false;
  }
  return true;
}

}  // namespace

bool IsArchiveName(std::string_view name) {
  static constexpr std::array<std::string_view, 10> kSuffixes{
      ".zip", ".lha", ".lzh", ".7z", ".tar", ".tar.gz", ".tgz", ".tar.bz2", ".tar.xz", ".rar"};
  for (const std::string_view suffix : kSuffixes) {
    if (EndsWithIgnoringCase(name, suffix)) return true;
  }
  return false;
}

std::string MemberKey(std::string_view path) {
  bool climbs = !path.empty() && path.front() == '/';
  // Only a leading slash or a part that is exactly ".." counts as climbing; "a..b" and "..x" do
  // not, and an empty path is returned as it is.
  for (std::size_t start = 0; !climbs && start <= path.size();) {
    const std::size_t slash = path.find('/', start);
    const std::string_view part = path.substr(
        start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    if (part == "..") climbs = true;
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  if (!climbs) return std::string(path);
  // The last part that names something: "a/.." or "../" end in no name of their own.
  std::string_view last;
  for (std::size_t start = 0; start <= path.size();) {
    const std::size_t slash = path.find('/', start);
    const std::string_view part = path.substr(
        start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    if (!part.empty() && part != "." && part != "..") last = part;
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  // For "/x/../y/" the parts "", "x", "..", "y", "" leave `last` at "y"; for "../.." no part
  // qualifies, so the key is "unnamed".
  return last.empty() ? std::string("unnamed") : std::string(last);
}

}  // namespace trovane
