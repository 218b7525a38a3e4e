/*
 * Stores and reads an archive member's four plain side columns, which sit right after the module
 * facts, and builds the text that names a member.
 */
#include "catalogue/archive_member.h"

#include <variant>

namespace trovane {

void SetArchiveMember(SideFields& side, const ArchiveMember& member) {
  // Resizing first makes the four member slots exist even when side.plain was shorter, and leaves
  // the fact columns before them untouched.
  side.plain.resize(kCataloguePlainColumns.size());
  side.plain[kArchiveColumnsAt] = member.archive;
  side.plain[kArchiveColumnsAt + 1] = member.member;
  side.plain[kArchiveColumnsAt + 2] = member.archive_size;
  side.plain[kArchiveColumnsAt + 3] = member.archive_time;
}

std::optional<ArchiveMember> ArchiveMemberOf(const SideFields& side) {
  // A row with fewer plain columns than the catalogue keeps cannot hold member columns, so it is
  // no member.
  if (side.plain.size() < kCataloguePlainColumns.size()) return std::nullopt;
  const auto* archive = std::get_if<std::string>(&side.plain[kArchiveColumnsAt]);
  const auto* member = std::get_if<std::string>(&side.plain[kArchiveColumnsAt + 1]);
  if (archive == nullptr || member == nullptr) return std::nullopt;
  ArchiveMember found{*archive, *member, 0, 0};
  // A size or time that is not an integer stays 0 and does not stop the member from being
  // returned.
  if (const auto* size = std::get_if<std::int64_t>(&side.plain[kArchiveColumnsAt + 2])) {
    found.archive_size = *size;
  }
  if (const auto* time = std::get_if<std::int64_t>(&side.plain[kArchiveColumnsAt + 3])) {
    found.archive_time = *time;
  }
  return found;
}

std::string ArchiveMemberText(std::string_view archive, std::string_view member) {
  std::string text(archive);
  text += ": ";
  text += member;
  return text;
}

}  // namespace trovane
