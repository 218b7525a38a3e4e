#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Thin owners of SQLite's connection and statement handles, turning every SQLite failure into
// the engine's errors (errors.h).
namespace trovane {

// Throws the error that SQLite's result code `rc` stands for on connection `db` (which may be
// null when opening failed before a connection existed). An error of the file as a whole
// carries `path`, or, when that is empty, the path of the connection's database file.
[[noreturn]] void ThrowSqliteError(sqlite3* db, int rc, const std::string& path = {});

class Connection {
 public:
  Connection() = default;
  // Opens `path` with the given SQLITE_OPEN_* flags; never creates a file unless they say so.
  // Errors name `file`, or `path` when that is empty (give the file when `path` is a URI). The
  // schema is never trusted: a file may come from anywhere, and nothing written in it may call
  // a function that has effects beyond its result.
  Connection(const std::string& path, int flags, const char* vfs = nullptr,
             const std::string& file = {});
  ~Connection();
  Connection(Connection&& other) noexcept
      : db_(other.db_), kept_(std::move(other.kept_)) {
    other.db_ = nullptr;
  }
  Connection& operator=(Connection&& other) noexcept;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  sqlite3* get() const { return db_; }
  // Runs statements that return no rows.
  void Execute(const std::string& sql);
  // The integer in the first column of the first row of `sql`'s answer; `fallback` when none.
  std::int64_t QueryInt(const std::string& sql, std::int64_t fallback = 0);
  // Closes now, reporting a failure; the destructor closes quietly.
  void Close();
  // Keeps `resource` (a file system, a lock) until the connection is closed, and lets it go
  // only afterwards.
  void KeepUntilClosed(std::shared_ptr<void> resource) { kept_.push_back(std::move(resource)); }

 private:
  void CloseQuietly() noexcept;

  sqlite3* db_ = nullptr;
  std::vector<std::shared_ptr<void>> kept_;
};

class Statement {
 public:
  Statement() = default;
  Statement(sqlite3* db, const std::string& sql);
  ~Statement();
  Statement(Statement&& other) noexcept : stmt_(other.stmt_) { other.stmt_ = nullptr; }
  Statement& operator=(Statement&& other) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  bool prepared() const { return stmt_ != nullptr; }
  sqlite3_stmt* get() const { return stmt_; }

  // True with a row to read, false when done; a failure is thrown after the statement is
  // reset, so it never keeps a read open.
  bool Step();
  // Steps a statement that returns no rows, then resets it.
  void Run();
  // Ends the statement's run (and so its read of the file); bindings stay.
  void Reset();

  void BindBlob(int index, std::string_view bytes);
  void BindText(int index, std::string_view utf8);
  void BindInt(int index, std::int64_t value);
  void BindNull(int index);

  std::string_view ColumnBytes(int index) const;  // a blob's or a text's bytes
  std::int64_t ColumnInt(int index) const;
  bool ColumnIsNull(int index) const;

 private:
  sqlite3_stmt* stmt_ = nullptr;
};

// A name as an SQL identifier in double quotes.
std::string QuoteIdentifier(std::string_view name);

}  // namespace trovane
