#include "catalogue/table_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "catalogue/column_layout.h"
#include "catalogue/file_access.h"
#include "catalogue/file_publish.h"
#include "catalogue/read_only_open.h"
#include "errors.h"

namespace trovane {
namespace {

using Clock = std::chrono::steady_clock;

// Another program writing the catalogue is waited for this long before "Database is busy".
constexpr int kBusyTimeoutMs = 5000;
constexpr auto kBusyTimeout = std::chrono::milliseconds(kBusyTimeoutMs);

// How often a write waiting for another program's tries again. SQLite's own wait sleeps ever
// longer between tries (up to a tenth of a second), and an import holds the file all but a
// moment every quarter second (insert_group.h), so that wait kept missing the moment.
constexpr auto kBusyRetry = std::chrono::milliseconds(1);

// Pages kept in this process's own memory (KiB) while a group of inserts is open: a quarter
// second of grouped inserts into a large catalogue dirties tens of megabytes of index pages,
// and pages that do not fit are written to the WAL twice. 40 MiB was measured fastest for a
// million-row import while keeping the process under 64 MB.
constexpr int kGroupCacheKiB = 40 * 1024;

// The rest of the time, SQLite's own default. A walk through a million records reads each page
// once, and in a cache that large every page read takes fresh memory instead of reusing one:
// measured 0.07 to 0.3 s more per million-record walk than with this.
constexpr int kCacheKiB = 2000;

// WAL pages between checkpoints. Each checkpoint copies the pages back into the file and waits
// for the disk; fewer, larger ones copy a page changed by several commits once. Measured on a
// million-row import against the default of 1,000 (which was a third slower) and 30,000.
constexpr int kCheckpointPages = 10000;

// Reads never go through a memory map of the file. A mapped page that cannot be read (a file cut
// short by another program, a disk read error) kills the program with SIGBUS, leaving the
// terminal raw and nothing reported; read with read(2), the same fault is an error SQLite
// reports. Measured on a million rows against a map of the whole file: steps in FileName order
// and RetrieveRecord cost the same, steps in an order that jumps about the rows table (FileSize)
// 3.9 instead of 1.4 us and a seek 17 instead of 11 us, each page being copied into the cache;
// the resident set stays under 60 MB instead of growing with the file.
constexpr std::int64_t kMmapBytes = 0;

// SQLite's busy handler: tries again every kBusyRetry until kBusyTimeout has passed since the
// first try. `context` is the deadline, set at the first try.
int RetryOften(void* context, int tries) {
  auto& deadline = *static_cast<Clock::time_point*>(context);
  const auto now = Clock::now();
  if (tries == 0) deadline = now + kBusyTimeout;
  if (now >= deadline) return 0;
  std::this_thread::sleep_for(kBusyRetry);
  return 1;
}

// What every connection to a table's file is given.
void Tune(Connection& db) {
  sqlite3_busy_timeout(db.get(), kBusyTimeoutMs);
  SetPageCache(db, false);
  db.Execute("PRAGMA mmap_size = " + std::to_string(kMmapBytes));
}

// The last step of opening a file for the table's use: from now on its writes wait for other
// programs' as RetryOften does.
TableFile Opened(std::shared_ptr<void> lock, Connection db, TableDefinition definition,
                 std::string snapshot_of = {}) {
  auto deadline = std::make_shared<Clock::time_point>();
  sqlite3_busy_handler(db.get(), RetryOften, deadline.get());
  db.KeepUntilClosed(std::move(deadline));
  return TableFile{std::move(lock), std::move(db), std::move(definition), std::move(snapshot_of),
                   std::nullopt};
}

// Runs `open`, naming `path` in any error of the file: the user is told which file to look at,
// by the name they gave it, whatever name SQLite or a temporary file knew it by.
template <typename Open>
auto NamingPath(const std::string& path, Open&& open) -> decltype(open()) {
  try {
    return open();
  } catch (const Error& error) {
    if (error.kind() != ErrorKind::kCatalogue || error.path() == path) throw;
    throw error.WithPath(path);
  }
}

// Opens a file already checked to hold the table, for reading and writing, and gives it the
// side columns of `side` it lacks.
TableFile OpenChecked(const std::string& path, TableDefinition definition, SideColumns side,
                      const BuildProgress& progress = {},
                      std::span<const IndexSpec> indexes = {}) {
  // One thread uses a table, so SQLite's own locking of the connection is not needed.
  Connection db(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX);
  Tune(db);
  db.Execute("PRAGMA journal_mode = WAL; PRAGMA synchronous = FULL; PRAGMA wal_autocheckpoint = " +
             std::to_string(kCheckpointPages));
  AddSideColumns(db, definition, side, progress);
  DropUniqueness(db, definition, indexes);
  AddMissingIndexes(db, definition, indexes);
  return Opened(nullptr, std::move(db), std::move(definition));
}

// A read-only look at a file in WAL mode makes SQLite create the file's log and shared-memory
// index beside it, and a read-only connection cannot remove them when it closes. A file
// refused as no catalogue is left as it was found, so those are removed again when this look
// made them and the log is still empty.
class CompanionFiles {
 public:
  explicit CompanionFiles(const std::string& path)
      : log_(path + "-wal"),
        index_(path + "-shm"),
        had_log_(Exists(log_)),
        had_index_(Exists(index_)) {}

  void RemoveWhatTheLookMade() const {
    struct stat st {};
    if (had_log_ || stat(log_.c_str(), &st) != 0 || st.st_size != 0) return;
    unlink(log_.c_str());
    if (!had_index_) unlink(index_.c_str());
  }

 private:
  static bool Exists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
  }

  std::string log_;
  std::string index_;
  bool had_log_;
  bool had_index_;
};

// Checks, for a user who may write it, that the file holds the table, without changing it.
TableDefinition Check(const std::string& path, std::string_view table_name,
                      std::span<const std::uint8_t> layout) {
  const CompanionFiles companions(path);
  try {
    // Read-only, so that a file that is not a catalogue stays exactly as it was: even
    // switching it to WAL would rewrite its header.
    Connection db(path, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX);
    sqlite3_busy_timeout(db.get(), kBusyTimeoutMs);
    TableDefinition definition = ReadTableDefinition(db, table_name, layout);
    db.Close();
    return definition;
  } catch (const Error& error) {
    // A busy catalogue is someone else's, in use: its files are theirs.
    if (error.code() != ErrorCode::kBusy) companions.RemoveWhatTheLookMade();
    throw;
  }
}

// Opens the file for a user who may read but not write it (read_only_open.h): every change
// is refused with "Permission denied". `lock` is the lock of an earlier view of the same file.
TableFile OpenForReading(const std::string& path, std::string_view table_name,
                         std::span<const std::uint8_t> layout,
                         SideColumns side, std::shared_ptr<void> lock = nullptr) {
  ReadOnlyConnection opened =
      OpenReadOnly(path, std::chrono::milliseconds(kBusyTimeoutMs), std::move(lock));
  Tune(opened.db);
  TableDefinition definition = ReadTableDefinition(opened.db, table_name, layout);
  UseSideColumns(opened.db, definition, side);
  TableFile file = Opened(std::move(opened.lock), std::move(opened.db), std::move(definition),
                          opened.snapshot ? path : std::string());
  const int refusal = WriteRefusal(path);
  file.read_only = OsError(ErrorKind::kCatalogue, refusal != 0 ? refusal : EACCES, path);
  return file;
}

}  // namespace

void SetPageCache(Connection& db, bool group_open) {
  db.Execute("PRAGMA cache_size = -" + std::to_string(group_open ? kGroupCacheKiB : kCacheKiB));
}

TableFile OpenTableFile(const std::string& path, std::string_view table_name,
                        std::span<const std::uint8_t> layout, SideColumns side,
                        const BuildProgress& progress, std::span<const IndexSpec> indexes) {
  CheckName(table_name);
  ParseLayout(layout);
  return NamingPath(path, [&] {
    RequireRegularFile(path);
    if (!MayWrite(path)) return OpenForReading(path, table_name, layout, side);
    RemoveStrangersEmptyLog(path);
    return OpenChecked(path, Check(path, table_name, layout), side, progress, indexes);
  });
}

TableFile CreateTableFile(const std::string& path, std::string_view table_name,
                          std::span<const std::uint8_t> layout,
                          std::span<const IndexSpec> indexes, SideColumns side) {
  CheckName(table_name);
  TableDefinition definition;
  definition.name = std::string(table_name);
  definition.side = side;
  definition.layout_bytes.assign(layout.begin(), layout.end());
  definition.layout = ParseLayout(layout);
  for (const IndexSpec& requested : indexes) {
    IndexDefinition index = ResolveIndex(requested, definition.layout);
    CheckIndexNameFree(definition, index.name);
    definition.indexes.push_back(std::move(index));
  }

  bool published = false;
  NamingPath(path, [&] {
    // Built under another name and renamed into place, so that no one, not even this program
    // after a crash, ever sees a catalogue without all its indexes. The temporary file's lock
    // ends before the catalogue is opened: closing its descriptor would end SQLite's locks.
    const SiblingTempFile temp_file(path);
    const std::string& temp = temp_file.name();
    try {
      Connection db(temp, SQLITE_OPEN_READWRITE);
      // Nobody else sees the file until it is renamed into place, and PublishFile flushes it
      // to the disk first: one flush instead of one for every step of building it.
      db.Execute("PRAGMA synchronous = FULL; PRAGMA journal_mode = WAL; BEGIN IMMEDIATE");
      CreateTableObjects(db, definition);
      for (const IndexDefinition& index : definition.indexes) {
        CreateIndexObjects(db, definition, index);
      }
      db.Execute("COMMIT");
      // Everything into the file itself: the WAL file does not travel with the rename.
      db.Execute("PRAGMA wal_checkpoint(TRUNCATE)");
      db.Close();
      if (::access((temp + "-wal").c_str(), F_OK) == 0) {
        Throw(ErrorKind::kCatalogue, ErrorCode::kDeviceIo);
      }
      published = PublishFile(temp, path);
      // Another program created the catalogue meanwhile: that one is used.
      if (!published) RemoveDatabaseFiles(temp);
    } catch (...) {
      RemoveDatabaseFiles(temp);
      throw;
    }
  });
  if (!published) return OpenTableFile(path, table_name, layout, side, {}, indexes);
  return NamingPath(path, [&] { return OpenChecked(path, std::move(definition), side); });
}

TableFile ViewThroughTheLog(const TableFile& snapshot) {
  return OpenForReading(snapshot.snapshot_of, snapshot.definition.name,
                        snapshot.definition.layout_bytes, snapshot.definition.side,
                        snapshot.lock);
}

TableFile AnotherView(const TableFile& file) {
  const char* name = sqlite3_db_filename(file.db.get(), "main");
  const std::string path =
      !file.snapshot_of.empty() ? file.snapshot_of : std::string(name != nullptr ? name : "");
  if (file.lock) {
    return OpenForReading(path, file.definition.name, file.definition.layout_bytes,
                          file.definition.side, file.lock);
  }
  return OpenTableFile(path, file.definition.name, file.definition.layout_bytes,
                       file.definition.side);
}

}  // namespace trovane
