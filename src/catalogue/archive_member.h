#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "catalogue/record_facts.h"
#include "catalogue/table.h"

// Where the catalogue keeps a module found inside an archive. Such a record has no Path (Path
// names a file of its own, which a member is not, and "is this file gone" must never take a
// member for a lost file); it keeps the archive's absolute path and the member's path inside it
// in two plain side columns after the module facts, which together key it (no two records of
// one member), and the archive's size and modification time as they were when the member was
// read, so that a re-scan can leave an unchanged archive unopened.
namespace trovane {

struct ArchiveMember {
  std::string archive;  // the archive's absolute, normalised path, as the file system's bytes
  std::string member;   // the member's path inside it, as the archive names it
  std::int64_t archive_size = 0;
  std::int64_t archive_time = 0;  // modification time, nanoseconds since the epoch

  bool operator==(const ArchiveMember&) const = default;
};

// The catalogue's plain side columns: the module facts (kRecordFactColumns), then these.
inline constexpr std::size_t kArchiveColumnsAt = kRecordFactColumns.size();
inline constexpr std::array<PlainColumn, kRecordFactColumns.size() + 4> kCataloguePlainColumns =
    [] {
      std::array<PlainColumn, kRecordFactColumns.size() + 4> columns{};
      for (std::size_t i = 0; i < kRecordFactColumns.size(); ++i)
        columns[i] = kRecordFactColumns[i];
      columns[kArchiveColumnsAt] = {"ArchivePath", false};
      columns[kArchiveColumnsAt + 1] = {"MemberPath", false};
      columns[kArchiveColumnsAt + 2] = {"ArchiveSize", true};
      columns[kArchiveColumnsAt + 3] = {"ArchiveTime", true};
      return columns;
    }();

// The key of a member's record: the archive, then the member.
inline constexpr std::array<std::string_view, 2> kArchiveMemberKey{"ArchivePath", "MemberPath"};

// Puts `member` into side.plain after the module facts (none in each fact when it has none).
void SetArchiveMember(SideFields& side, const ArchiveMember& member);

// The archive member a record is, from its side fields: none for a file of its own, a record
// typed by hand, or a catalogue that does not keep members.
std::optional<ArchiveMember> ArchiveMemberOf(const SideFields& side);

// How row 23 and the details box name a member: "/music/pack.zip: dir/song.mod".
std::string ArchiveMemberText(std::string_view archive, std::string_view member);

}  // namespace trovane
