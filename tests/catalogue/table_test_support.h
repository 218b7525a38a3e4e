#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "catalogue/catalogue.h"
#include "catalogue/table.h"
#include "catalogue/track_record.h"
#include "errors.h"
#include "support/temp_catalogue.h"

namespace trovane::testing {

// One directory per test, shared with the command tests.
using ::trovane::TempDir;

struct TrackFields {
  std::string_view name;
  std::int32_t size = 0;
  std::string_view title = {};
  std::string_view date = {};
  std::string_view source = {};
  std::int16_t quality = 0;
  std::string_view time = {};
  std::string_view notes = {};
};

inline TrackRecord Track(const TrackFields& f) {
  TrackRecord record{};
  record.FileName.Set(f.name);
  record.FileSize = f.size;
  record.FileDate.Set(f.date);
  record.FileTime.Set(f.time);
  record.TrackTitle.Set(f.title);
  record.Patterns.Set("");
  record.Instruments.Set("");
  record.PlayTime.Set("");
  record.Source.Set(f.source);
  record.Notes.Set(f.notes);
  record.Quality = f.quality;
  return record;
}

inline TrackRecord Track(std::string_view name, std::int32_t size = 0,
                         std::string_view title = {}) {
  return Track(TrackFields{.name = name, .size = size, .title = title});
}

inline std::string Trimmed(std::string_view text) {
  const auto last = text.find_last_not_of(' ');
  return std::string(last == std::string_view::npos ? std::string_view{}
                                                    : text.substr(0, last + 1));
}

inline TrackRecord Current(Table& table) {
  TrackRecord record{};
  table.RetrieveRecord(record.Bytes());
  return record;
}

inline std::string CurrentName(Table& table) {
  return Trimmed(Current(table).FileName.View());
}

// The file names from the first record to the last in the current order.
inline std::vector<std::string> NamesInOrder(Table& table) {
  std::vector<std::string> names;
  for (table.MoveFirst(); !table.AtEnd(); table.MoveNext())
    names.push_back(CurrentName(table));
  return names;
}

// The catalogue's indexes as the program made them before copies of a file could be catalogued:
// File Name unique. The engine's unique indexes are tried on a table made with these.
inline const std::array<IndexSpec, kCatalogueIndexTable.size()> kIndexesWithUniqueFileName = [] {
  std::array<IndexSpec, kCatalogueIndexTable.size()> indexes = kCatalogueIndexes;
  indexes.front().unique = true;
  return indexes;
}();

// A catalogue with a unique File Name index at `path`: made there when there is none, else
// opened as it is (OpenCatalogue would make its File Name index not unique).
inline std::unique_ptr<Table> OpenWithUniqueFileName(const std::string& path) {
  if (std::filesystem::exists(path)) {
    return Table::OpenTable(path, kCatalogueTable, CatalogueLayout(), kCatalogueSideColumns);
  }
  return Table::CreateTable(path, kCatalogueTable, CatalogueLayout(), kIndexesWithUniqueFileName,
                            kCatalogueSideColumns);
}

inline std::vector<std::string> NamesBackwards(Table& table) {
  std::vector<std::string> names;
  for (table.MoveLast(); !table.AtStart(); table.MovePrevious()) {
    names.push_back(CurrentName(table));
  }
  return names;
}

inline std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteFileBytes(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Runs `action` and expects it to fail with `text` and `kind`.
template <typename Action>
void ExpectError(Action&& action, std::string_view text, ErrorKind kind = ErrorKind::kCatalogue) {
  try {
    action();
    ADD_FAILURE() << "expected \"" << text << "\", nothing was raised";
  } catch (const Error& error) {
    EXPECT_EQ(error.what(), text);
    EXPECT_EQ(error.kind(), kind) << text;
  }
}

// How a child process ended: "exit N" or "signal N".
inline std::string EndOf(int status) {
  if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
  return "exit " + std::to_string(WEXITSTATUS(status));
}

// Another program on the same catalogue: a process that runs `body` when told to. It is forked
// when made, so make it before this process opens any table: SQLite keeps what it knows of its
// file locks in memory, and a child forked from a process holding a connection would believe
// it holds that connection's locks. `body` returns when all went well and throws otherwise.
class AnotherProcess {
 public:
  explicit AnotherProcess(const std::function<void()>& body) {
    int go[2];
    if (pipe(go) != 0) throw std::runtime_error("pipe");
    child_ = fork();
    if (child_ == 0) {
      close(go[1]);
      char byte = 0;
      int code = 2;  // never told to go
      if (read(go[0], &byte, 1) == 1) {
        try {
          body();
          code = 0;
        } catch (...) {
          code = 1;
        }
      }
      _exit(code);  // no destructors: nothing of this process's copy of the parent is its own
    }
    close(go[0]);
    go_ = go[1];
  }
  // A child not waited for (a test that failed half way) is ended.
  ~AnotherProcess() {
    if (go_ >= 0) close(go_);
    if (child_ <= 0) return;
    kill(child_, SIGKILL);
    int status = 0;
    waitpid(child_, &status, 0);
  }
  AnotherProcess(const AnotherProcess&) = delete;
  AnotherProcess& operator=(const AnotherProcess&) = delete;

  void Go() {
    const char byte = 'g';
    [[maybe_unused]] const auto n = write(go_, &byte, 1);
    close(go_);
    go_ = -1;
  }
  // How it ended: "exit 0" when `body` returned, "exit 1" when it threw, "signal N".
  std::string Wait() {
    int status = 0;
    waitpid(child_, &status, 0);
    child_ = -1;
    return EndOf(status);
  }
  std::string Run() {
    Go();
    return Wait();
  }

 private:
  pid_t child_ = -1;
  int go_ = -1;
};

// As ExpectError, for an error of the catalogue file, which must name `path`.
template <typename Action>
void ExpectFileError(Action&& action, std::string_view text, const std::string& path) {
  try {
    action();
    ADD_FAILURE() << "expected \"" << text << "\", nothing was raised";
  } catch (const Error& error) {
    EXPECT_EQ(error.what(), text);
    EXPECT_EQ(error.kind(), ErrorKind::kCatalogue) << text;
    EXPECT_EQ(error.path(), path) << text;
  }
}

}  // namespace trovane::testing
