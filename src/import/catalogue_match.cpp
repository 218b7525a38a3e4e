/*
 * Answers the import's catalogue questions: a file's stored size, date and time by its path; a
 * record with the same content hash and size whose stored path no longer exists; and whether a
 * name is catalogued, matching the fixed-width stored name first and then the full name.
 */
#include "import/catalogue_match.h"

#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "catalogue/archive_member.h"
#include "cp437.h"
#include "import/module_listing.h"

namespace trovane {
namespace {

constexpr std::size_t kStoredNameWidth = decltype(TrackRecord::FileName)::kWidth;

std::string_view WithoutTrailingBlanks(std::string_view text) {
  const std::size_t end = text.find_last_not_of(' ');
  // Stored text is padded with spaces; an all-blank field becomes empty.
  return end == std::string_view::npos ? std::string_view() : text.substr(0, end + 1);
}

}  // namespace

std::optional<KnownStamp> FindByPath(Table& table, std::string_view path, TrackRecord& buffer) {
  if (!table.ReadRecordByPath(path, buffer.Bytes())) return std::nullopt;
  KnownStamp stamp;
  stamp.size = buffer.FileSize;
  stamp.date = std::string(WithoutTrailingBlanks(buffer.FileDate.View()));
  stamp.time = std::string(WithoutTrailingBlanks(buffer.FileTime.View()));
  return stamp;
}

bool PathIsGone(std::string_view path) {
  struct stat entry {};
  // Only "no such file" and "not a directory" count as gone; other stat failures, such as a denied
  // permission, keep the record where it is.
  return stat(std::string(path).c_str(), &entry) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

bool FindMovedRecord(Table& table, const ContentHashBytes& hash, std::int32_t size,
                     TrackRecord& record) {
  for (const std::int64_t id : table.RowsWithContentHash(hash)) {
    if (!table.MoveToRowId(id)) continue;
    const SideFields side = table.RetrieveSideFields();
    // A record whose path still exists is a second copy, not a moved file, so it is passed over.
    if (!side.path || !PathIsGone(*side.path)) continue;
    table.RetrieveRecord(record.Bytes());
    if (record.FileSize == size) return true;
  }
  return false;
}

bool NameIsCatalogued(Table& table, std::string_view name, TrackRecord& buffer) {
  // Stored names hold only kStoredNameWidth characters, so the key is cut to that width and each
  // record matching the cut is then checked against the whole name.
  const std::string_view cut = name.substr(0, kStoredNameWidth);
  table.SeekKey(cut);
  if (table.AtEnd()) return CompareText(buffer.FileName.View(), cut) == 0;
  for (; !table.AtEnd(); table.MoveNext()) {
    table.RetrieveRecord(buffer.Bytes());
    if (CompareText(buffer.FileName.View(), cut) != 0) return false;
    const SideFields side = table.RetrieveSideFields();
    // A member of an archive has its whole name too, in the archive.
    const std::optional<ArchiveMember> member = side.path ? std::nullopt : ArchiveMemberOf(side);
    // A record with neither a path nor an archive member has only its stored name, so the match on
    // the cut is taken as it is.
    if (!side.path && !member) return true;
    const std::string full = LocaleToCp437(FileNameOf(side.path ? *side.path : member->member));
    if (CompareText(full, name) == 0) return true;
  }
  return false;
}

}  // namespace trovane
