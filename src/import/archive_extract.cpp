/*
 * Walks the archive's headers in order through ArchiveReader and copies the first regular,
 * unencrypted member whose MemberKey equals `member` to `fd`, turning each reader outcome that is
 * not a finished copy into an Error of kind kFile named "archive: member".
 */
#include "import/archive_extract.h"

#include "errors.h"
#include "import/archive_names.h"
#include "import/archive_reader.h"

namespace trovane {

void ExtractArchiveMember(const std::string& archive, const std::string& member, int fd) {
  const std::string shown = archive + ": " + member;
  ArchiveReader reader(archive);
  ArchiveEntry entry;
  for (;;) {
    const ArchiveReader::Next next = reader.NextEntry(entry);
    if (next == ArchiveReader::Next::kEnd) Throw(ErrorKind::kFile, ErrorCode::kFileNotFound, shown);
    if (next == ArchiveReader::Next::kDamaged) {
      throw Error(ErrorKind::kFile, ErrorCode::kDeviceIo, shown).WithNote(reader.ErrorText());
    }
    // Directories, links and encrypted members are passed over even when their key matches, so the
    // search goes on to a later member with the same key.
    if (!entry.regular || entry.encrypted || MemberKey(entry.path) != member) continue;
    switch (reader.CopyEntry(fd, shown)) {
      case ArchiveReader::Data::kWhole:
      case ArchiveReader::Data::kTooLarge:
        return;
      case ArchiveReader::Data::kOverBudget:
        throw Error(ErrorKind::kFile, ErrorCode::kDeviceIo, shown)
            .WithNote("The archive expands past 2 GB");
      case ArchiveReader::Data::kDamaged:
        throw Error(ErrorKind::kFile, ErrorCode::kDeviceIo, shown).WithNote(reader.ErrorText());
    }
  }
}

}  // namespace trovane
