// The figure for Data > Remove Missing Records...: a catalogue whose records all have a path, a
// tree of files on disk for all of them but the gone ones, and the command run from the click to
// the records deleted (every file looked at, the question answered Yes, one transaction) beside
// its floor in the same run: a plain loop of stat over the same paths, read by one query, then
// one DELETE ... WHERE _id IN (...) through sqlite3 on a copy of the same catalogue.
//
//   bench_missing [--rows N] [--gone N] [--runs N] [--data DIR]
//
// N rows defaults to 1,000,000 and --gone to a hundredth of them (every hundredth row's file is
// missing). The catalogue and the tree of (empty) files are built once under DIR (default
// bench-data in the build directory) and reused; each run works on a fresh copy of the
// catalogue, made outside the time. --runs (default 3): the median counts.
#include <sqlite3.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_support.h"
#include "browse/remove_missing.h"
#include "support/scripted_toolkit.h"

namespace trovane::bench {
namespace {

struct Options {
  std::uint64_t rows = 1000000;
  std::uint64_t gone = 0;
  int runs = 3;
  std::string data;
};

Options ParseOptions(int argc, char** argv) {
  Options options;
  ParseCommandLine(argc, argv, "[--rows N] [--gone N] [--runs N] [--data DIR]",
                   {{"--rows", &options.rows},
                    {"--gone", &options.gone},
                    {"--runs", &options.runs},
                    {"--data", &options.data}});
  options.rows = std::max<std::uint64_t>(options.rows, 1000);
  if (options.gone == 0) options.gone = options.rows / 100;
  options.gone = std::clamp<std::uint64_t>(options.gone, 1, options.rows);
  options.runs = std::max(options.runs, 1);
  return options;
}

// Row `id`'s file: a thousand directories of about a thousand files each at the full size.
std::string FileOf(const std::string& tree, std::int64_t id) {
  return tree + "/" + std::to_string(id % 997) + "/track-" + std::to_string(id) + ".mod";
}

bool IsGone(std::int64_t id, std::uint64_t every) {
  return static_cast<std::uint64_t>(id) % every == 0;
}

// The catalogue with every record's path in the tree, and the tree with a file for every record
// whose file is not meant to be gone. Built once; a finished build leaves a mark.
std::string EnsureCatalogueAndTree(const std::string& dir, const Options& options,
                                   std::string& tree) {
  const std::string name = "missing-" + std::to_string(options.rows) + "-" +
                           std::to_string(options.gone);
  tree = dir + "/" + name + "-tree";
  const std::string path = dir + "/" + name + ".dbz";
  const std::string done = dir + "/" + name + ".done";
  if (std::filesystem::exists(done)) return path;
  const std::string plain = EnsureCatalogue(dir, options.rows);
  std::fprintf(stderr, "building %s and its tree of files ...\n", path.c_str());
  std::filesystem::remove_all(tree);
  std::filesystem::copy_file(plain, path, std::filesystem::copy_options::overwrite_existing);
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) std::exit(1);
  // Written behind the program's back: the substring index goes, and is made anew on opening.
  Sql(db, "DROP TABLE IF EXISTS \"MOD#text\"; DROP TABLE IF EXISTS \"MOD#search\"");
  Sql(db, "UPDATE MOD SET Path = CAST('" + tree +
              "/' || (_id % 997) || '/track-' || _id || '.mod' AS BLOB)");
  sqlite3_stmt* ids = nullptr;
  sqlite3_prepare_v2(db, "SELECT _id FROM MOD", -1, &ids, nullptr);
  const std::uint64_t every = options.rows / options.gone;
  for (int d = 0; d < 997; ++d)
    std::filesystem::create_directories(tree + "/" + std::to_string(d));
  while (sqlite3_step(ids) == SQLITE_ROW) {
    const std::int64_t id = sqlite3_column_int64(ids, 0);
    if (!IsGone(id, every)) std::ofstream(FileOf(tree, id));
  }
  sqlite3_finalize(ids);
  sqlite3_close(db);
  OpenCatalogue(path).reset();
  std::ofstream(done) << "built\n";
  return path;
}

// A fresh copy of the catalogue for one run, its log folded in first so the copy is whole.
std::string FreshCopy(const std::string& catalogue, const std::string& scratch) {
  OpenCatalogue(catalogue).reset();
  const std::string copy = scratch + "/run.dbz";
  for (const char* suffix : {"", "-wal", "-shm"})
    std::filesystem::remove(copy + suffix);
  std::filesystem::copy_file(catalogue, copy);
  return copy;
}

// The command as the user runs it, the question answered Yes; ms, and how many it removed.
double TimeCommand(const std::string& catalogue, std::int64_t& removed) {
  ScriptedToolkit toolkit;
  // About as many frames as a terminal would draw, not one per record.
  toolkit.DrawEveryRefreshes(20000);
  App app(toolkit, {}, catalogue);
  app.table = OpenCatalogue(catalogue);
  const std::int32_t before = app.table->RecordCount();
  toolkit.AnswerMessage("Remove Missing Records", Answer::kYes);
  const auto start = Clock::now();
  RemoveMissingRecords(app);
  const double ms = Ms(Clock::now() - start);
  removed = before - app.table->RecordCount();
  return ms;
}

// The same work done the simplest way: the paths by one query, a stat of each, one DELETE.
double TimeFloor(const std::string& catalogue, std::int64_t& removed) {
  const auto start = Clock::now();
  sqlite3* db = nullptr;
  if (sqlite3_open(catalogue.c_str(), &db) != SQLITE_OK) std::exit(1);
  sqlite3_stmt* rows = nullptr;
  sqlite3_prepare_v2(db, "SELECT _id, Path FROM MOD WHERE Path IS NOT NULL", -1, &rows, nullptr);
  std::string gone;
  std::string path;
  while (sqlite3_step(rows) == SQLITE_ROW) {
    path.assign(static_cast<const char*>(sqlite3_column_blob(rows, 1)),
                static_cast<std::size_t>(sqlite3_column_bytes(rows, 1)));
    struct stat facts {};
    if (::stat(path.c_str(), &facts) != 0) {
      gone += (gone.empty() ? "" : ",") + std::to_string(sqlite3_column_int64(rows, 0));
    }
  }
  sqlite3_finalize(rows);
  Sql(db, "DELETE FROM MOD WHERE _id IN (" + gone + ")");
  removed = sqlite3_changes(db);
  sqlite3_close(db);
  return Ms(Clock::now() - start);
}

}  // namespace
}  // namespace trovane::bench

int main(int argc, char** argv) {
  using namespace trovane::bench;
  const Options options = ParseOptions(argc, argv);
  const std::string data = DataDirectory(options.data);
  std::string tree;
  const std::string catalogue = EnsureCatalogueAndTree(data, options, tree);
  const std::string scratch = ScratchDirectory("missing", data);
  std::vector<double> command;
  std::vector<double> floor;
  std::int64_t removed = 0;
  std::int64_t floor_removed = 0;
  for (int run = 0; run < options.runs; ++run) {
    command.push_back(TimeCommand(FreshCopy(catalogue, scratch), removed));
    floor.push_back(TimeFloor(FreshCopy(catalogue, scratch), floor_removed));
  }
  std::filesystem::remove_all(scratch);
  if (removed != floor_removed) {
    std::fprintf(stderr, "the command removed %lld records, the floor %lld\n",
                 static_cast<long long>(removed), static_cast<long long>(floor_removed));
    return 1;
  }
  std::printf("Remove Missing Records: %llu records, %lld of their files gone\n",
              static_cast<unsigned long long>(options.rows), static_cast<long long>(removed));
  const double ms = Median(command);
  const double floor_ms = Median(floor);
  Figure("Remove Missing Records: every file looked at, the gone ones deleted", ms, "ms",
         AtMost(ms / 1000, 5, "s") + "; " + AgainstFloor(ms, floor_ms, 3));
  return 0;
}
