/*
 * Wraps SQLite's C API in owning Connection and Statement types. Every failing call ends in
 * ThrowSqliteError, which maps SQLite's result codes to ErrorCode. A refused key becomes a record
 * error; everything else becomes a catalogue error naming the file. Statements are meant to be
 * kept and reused: Step, Reset and bind again, or Run to step to the end and reset in one call.
 * Connection clears kept_ only once its handle is closed.
 */
#include "catalogue/sqlite_handle.h"

#include <cerrno>

#include "errors.h"

namespace trovane {

namespace {

// The operating-system error behind a failed write. errno is not reliable by the time SQLite
// reports the failure (a later system call may have changed it), but each of SQLite's files
// keeps the number of its own last failure: the database file and its log or journal.
bool WriteFailedForLackOfSpace(sqlite3* db) {
  const auto full = [](int number) { return number == ENOSPC || number == EDQUOT; };
  // The connection's recorded errno is checked first; each file's own last error covers a shortage
  // recorded only there.
  if (full(sqlite3_system_errno(db))) return true;
  int number = 0;
  if (sqlite3_file_control(db, "main", SQLITE_FCNTL_LAST_ERRNO, &number) == SQLITE_OK &&
      full(number)) {
    return true;
  }
  // The log or journal is a separate sqlite3_file, so its last errno is asked through its own
  // xFileControl; a null pMethods means it is not open.
  sqlite3_file* log = nullptr;
  if (sqlite3_file_control(db, "main", SQLITE_FCNTL_JOURNAL_POINTER, &log) == SQLITE_OK &&
      log != nullptr && log->pMethods != nullptr) {
    number = 0;
    if (log->pMethods->xFileControl(log, SQLITE_FCNTL_LAST_ERRNO, &number) == SQLITE_OK &&
        full(number)) {
      return true;
    }
  }
  return false;
}

// Only these extended codes come from writing or growing a file, so only these are checked for
// lack of space; a read error stays kDeviceIo.
bool IsWriteFailure(int extended) {
  switch (extended) {
    case SQLITE_IOERR_WRITE:
    case SQLITE_IOERR_FSYNC:
    case SQLITE_IOERR_DIR_FSYNC:
    case SQLITE_IOERR_TRUNCATE:
    case SQLITE_IOERR_SHMSIZE:
    case SQLITE_IOERR_SHMMAP:
      return true;
    default:
      return false;
  }
}

}  // namespace

namespace {

ErrorCode SqliteErrorCode(sqlite3* db, int rc) {
  using enum ErrorCode;
  // Without a connection, the code passed in serves as the extended code and no system errno is
  // known.
  const int extended = db != nullptr ? sqlite3_extended_errcode(db) : rc;
  const int system_errno = db != nullptr ? sqlite3_system_errno(db) : 0;
  // The low byte of an extended code is its primary code: SQLITE_IOERR_WRITE (778) & 0xFF gives
  // 10, SQLITE_IOERR.
  switch (rc & 0xFF) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return kBusy;
    case SQLITE_FULL:
      return kDiskFull;
    case SQLITE_IOERR:
      if (extended == SQLITE_IOERR_NOMEM) return kOutOfMemory;
      // SQLite itself reports only ENOSPC as full; a quota is just as full.
      if (IsWriteFailure(extended) && db != nullptr && WriteFailedForLackOfSpace(db)) {
        return kDiskFull;
      }
      return kDeviceIo;
    case SQLITE_NOMEM:
      return kOutOfMemory;
    case SQLITE_CANTOPEN:
      // A failed open with a known system error maps through OsErrorCode; without one, it becomes
      // an access error.
      return system_errno != 0 ? OsErrorCode(system_errno) : kAccessError;
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH:
      return kPermissionDenied;
    case SQLITE_CONSTRAINT:
      return kDuplicate;
    default:
      // Not a database, damaged, or a schema that is not the one this engine wrote.
      return kNeedsRepair;
  }
}

}  // namespace

void ThrowSqliteError(sqlite3* db, int rc, const std::string& path) {
  const ErrorCode code = SqliteErrorCode(db, rc);
  // A refused key is the record's fault and names no file.
  if (code == ErrorCode::kDuplicate) Throw(ErrorKind::kRecord, code);
  std::string file = path;
  // With no path given, the error names the main database file, so catalogue errors carry a file
  // whenever SQLite knows one.
  if (file.empty() && db != nullptr) {
    const char* name = sqlite3_db_filename(db, "main");
    if (name != nullptr) file = name;
  }
  Throw(ErrorKind::kCatalogue, code, std::move(file));
}

Connection::Connection(const std::string& path, int flags, const char* vfs,
                       const std::string& file) {
  // SQLITE_OPEN_EXRESCODE makes calls return extended codes, which SqliteErrorCode and
  // IsWriteFailure depend on.
  const int rc = sqlite3_open_v2(path.c_str(), &db_, flags | SQLITE_OPEN_EXRESCODE, vfs);
  // With trusted schema off, functions not marked innocuous cannot run from the file's views or
  // triggers; if the setting fails, the open fails too.
  if (rc != SQLITE_OK ||
      sqlite3_db_config(db_, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr) != SQLITE_OK) {
    // db_ is cleared so this object never owns the failed handle. That handle stays open while
    // ThrowSqliteError reads its error, and the catch then closes it and rethrows.
    sqlite3* failed = db_;
    db_ = nullptr;
    try {
      ThrowSqliteError(failed, rc != SQLITE_OK ? rc : sqlite3_errcode(failed),
                       file.empty() ? path : file);
    } catch (...) {
      sqlite3_close_v2(failed);
      throw;
    }
  }
}

Connection::~Connection() {
  CloseQuietly();
}

void Connection::CloseQuietly() noexcept {
  // sqlite3_close_v2 defers the close while statements are unfinalized and reports no failure
  // here, so this can run from a destructor.
  if (db_ != nullptr) sqlite3_close_v2(db_);
  db_ = nullptr;
  kept_.clear();
}

Connection& Connection::operator=(Connection&& other) noexcept {
  if (this != &other) {
    CloseQuietly();
    db_ = other.db_;
    kept_ = std::move(other.kept_);
    other.db_ = nullptr;
  }
  return *this;
}

void Connection::Execute(const std::string& sql) {
  const int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) ThrowSqliteError(db_, rc);
}

std::int64_t Connection::QueryInt(const std::string& sql, std::int64_t fallback) {
  Statement statement(db_, sql);
  const std::int64_t value = statement.Step() ? statement.ColumnInt(0) : fallback;
  statement.Reset();
  return value;
}

void Connection::Close() {
  if (db_ == nullptr) return;
  // Unlike CloseQuietly, sqlite3_close fails while statements remain unfinalized; db_ then stays
  // set and the error is thrown, so the caller can finalize and retry.
  const int rc = sqlite3_close(db_);
  if (rc != SQLITE_OK) ThrowSqliteError(db_, rc);
  db_ = nullptr;
  kept_.clear();
}

Statement::Statement(sqlite3* db, const std::string& sql) {
  const int rc = sqlite3_prepare_v3(db, sql.c_str(), static_cast<int>(sql.size()),
                                    SQLITE_PREPARE_PERSISTENT, &stmt_, nullptr);
  if (rc != SQLITE_OK) ThrowSqliteError(db, rc);
}

Statement::~Statement() {
  sqlite3_finalize(stmt_);
}

Statement& Statement::operator=(Statement&& other) noexcept {
  if (this != &other) {
    sqlite3_finalize(stmt_);
    stmt_ = other.stmt_;
    other.stmt_ = nullptr;
  }
  return *this;
}

bool Statement::Step() {
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  // Resetting before the throw leaves a kept statement ready to run again.
  sqlite3_reset(stmt_);
  ThrowSqliteError(sqlite3_db_handle(stmt_), rc);
}

void Statement::Run() {
  // Any rows are stepped over unread; the reset leaves the statement ready for new bindings.
  while (Step()) {
  }
  Reset();
}

void Statement::Reset() {
  sqlite3_reset(stmt_);
}

void Statement::BindBlob(int index, std::string_view bytes) {
  // A null pointer would bind NULL rather than an empty blob.
  static constexpr char kEmpty = 0;
  // SQLITE_TRANSIENT makes SQLite copy the bytes, so `bytes` need not outlive the call.
  const int rc = sqlite3_bind_blob(stmt_, index, bytes.empty() ? &kEmpty : bytes.data(),
                                   static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
  if (rc != SQLITE_OK) ThrowSqliteError(sqlite3_db_handle(stmt_), rc);
}

void Statement::BindText(int index, std::string_view utf8) {
  static constexpr char kEmpty = 0;
  const int rc = sqlite3_bind_text(stmt_, index, utf8.empty() ? &kEmpty : utf8.data(),
                                   static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
  if (rc != SQLITE_OK) ThrowSqliteError(sqlite3_db_handle(stmt_), rc);
}

void Statement::BindInt(int index, std::int64_t value) {
  const int rc = sqlite3_bind_int64(stmt_, index, value);
  if (rc != SQLITE_OK) ThrowSqliteError(sqlite3_db_handle(stmt_), rc);
}

void Statement::BindNull(int index) {
  const int rc = sqlite3_bind_null(stmt_, index);
  if (rc != SQLITE_OK) ThrowSqliteError(sqlite3_db_handle(stmt_), rc);
}

bool Statement::ColumnIsNull(int index) const {
  return sqlite3_column_type(stmt_, index) == SQLITE_NULL;
}

std::string_view Statement::ColumnBytes(int index) const {
  const void* data = sqlite3_column_blob(stmt_, index);
  const int size = sqlite3_column_bytes(stmt_, index);
  // A NULL value and a zero-length one both give an empty view; for a text value these are its
  // UTF-8 bytes.
  if (data == nullptr) return {};
  return {static_cast<const char*>(data), static_cast<std::size_t>(size)};
}

std::int64_t Statement::ColumnInt(int index) const {
  // A NULL reads as 0.
  return sqlite3_column_int64(stmt_, index);
}

std::string QuoteIdentifier(std::string_view name) {
  std::string quoted = "\"";
  for (const char c : name) {
    // Each inner quote is doubled so the name stays one identifier: a"b becomes "a""b".
    if (c == '"') quoted += '"';
    quoted += c;
  }
  quoted += '"';
  return quoted;
}

}  // namespace trovane
