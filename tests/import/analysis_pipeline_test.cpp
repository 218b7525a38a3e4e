#include "import/analysis_pipeline.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/module_writer.h"
#include "support/terminal_output.h"
#include "support/temp_catalogue.h"

namespace trovane {
namespace {

using namespace std::chrono_literals;
using Outcome = AnalysisResult::Outcome;
using Bytes = std::vector<std::uint8_t>;

constexpr auto kDeadline = 60s;

void WriteFile(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(out.good()) << path;
}

std::span<const std::byte> View(const Bytes& bytes) {
  return std::as_bytes(std::span(bytes));
}

// Every result of a pipeline, taken as the import's thread takes them: a short wait at a time,
// until the pipeline says it is finished, within a deadline.
std::vector<AnalysisResult> TakeAll(AnalysisPipeline& pipeline) {
  std::vector<AnalysisResult> results;
  const auto deadline = std::chrono::steady_clock::now() + kDeadline;
  for (;;) {
    AnalysisResult result;
    const AnalysisPipeline::Status status = pipeline.Next(result, 30ms);
    if (status == AnalysisPipeline::Status::kFinished) break;
    if (status == AnalysisPipeline::Status::kReady) results.push_back(std::move(result));
    if (std::chrono::steady_clock::now() > deadline) {
      ADD_FAILURE() << "the pipeline did not finish in time";
      break;
    }
  }
  return results;
}

std::vector<AnalysisResult> Analyse(const std::vector<std::string>& paths,
                                    AnalysisOptions options = {}) {
  std::vector<AnalysisJob> jobs;
  for (const std::string& path : paths)
    jobs.push_back({path, std::nullopt});
  AnalysisPipeline pipeline(std::move(jobs), std::move(options));
  return TakeAll(pipeline);
}

AnalysisOptions Workers(unsigned workers, std::size_t window = 0) {
  AnalysisOptions options;
  options.workers = workers;
  options.window = window;
  return options;
}

// Counts the files the pipeline opens, by path.
class OpenCounter {
 public:
  std::function<int(const char*, int)> Opener() {
    return [this](const char* path, int flags) {
      {
        const std::lock_guard lock(mutex_);
        opened_.insert(path);
        ++count_;
      }
      return open(path, flags);
    };
  }
  int count() {
    const std::lock_guard lock(mutex_);
    return count_;
  }
  bool Opened(const std::string& path) {
    const std::lock_guard lock(mutex_);
    return opened_.count(path) > 0;
  }

 private:
  std::mutex mutex_;
  std::multiset<std::string> opened_;
  int count_ = 0;
};

ModulePlan Plan(ModuleFormat format, int i, std::size_t sample_bytes) {
  ModulePlan plan;
  plan.format = format;
  plan.title = "song " + std::to_string(i);
  plan.patterns = 1 + i % 5;
  plan.orders = 2 + i % 7;
  plan.samples = 1 + i % 9;
  plan.instruments = format == ModuleFormat::kXm ? 1 + i % 4 : 0;
  plan.speed = 3 + i % 4;
  plan.sample_bytes = sample_bytes;
  return plan;
}

// A directory of files of uneven sizes: modules of the four formats from a few hundred bytes
// to 300 KB, and files that are no module (empty, a few bytes, noise), each with what the
// import's own single-threaded functions find in it.
struct Collection {
  TempDir dir;
  std::vector<std::string> paths;
  std::vector<Bytes> bytes;

  explicit Collection(int count) {
    const ModuleFormat formats[] = {ModuleFormat::kMod, ModuleFormat::kXm, ModuleFormat::kS3m,
                                    ModuleFormat::kIt};
    for (int i = 0; i < count; ++i) {
      Bytes file;
      if (i % 7 == 6) {
        // Noise, empty, or a short text with no NUL in its first bytes.
        file.resize(static_cast<std::size_t>(i * 37 % 3000));
        for (std::size_t k = 0; k < file.size(); ++k)
          file[k] = static_cast<std::uint8_t>('A' + (k * 7 + static_cast<std::size_t>(i)) % 26);
      } else {
        // Every tenth file is large, the others small, so that workers finish out of order.
        const std::size_t sample_bytes = i % 10 == 3 ? 300 * 1024 : static_cast<std::size_t>(i % 5) * 100;
        file = WriteModuleBytes(Plan(formats[i % 4], i, sample_bytes));
      }
      char name[32];
      std::snprintf(name, sizeof name, "f%03d.mod", i);
      paths.push_back(dir.File(name));
      WriteFile(paths.back(), file);
      bytes.push_back(std::move(file));
    }
  }
};

void ExpectSameFacts(const FileFacts& a, const FileFacts& b) {
  EXPECT_EQ(a.Size, b.Size);
  EXPECT_EQ(DateText(a), DateText(b));
  EXPECT_EQ(TimeText(a), TimeText(b));
  EXPECT_EQ(a.Attribute, b.Attribute);
}

void ExpectSameModule(const ModuleFacts& a, const ModuleFacts& b) {
  EXPECT_EQ(a.opened, b.opened);
  EXPECT_EQ(a.format, b.format);
  EXPECT_EQ(a.title, b.title);
  EXPECT_EQ(a.patterns, b.patterns);
  EXPECT_EQ(a.instruments, b.instruments);
  EXPECT_EQ(a.play_time, b.play_time);
}

// Each result is what the import's single-threaded functions give for the same file.
void ExpectResultsOf(const Collection& files, const std::vector<AnalysisResult>& results) {
  ASSERT_EQ(results.size(), files.paths.size());
  for (std::size_t i = 0; i < results.size(); ++i) {
    SCOPED_TRACE(files.paths[i]);
    const AnalysisResult& result = results[i];
    EXPECT_EQ(result.index, i);
    EXPECT_EQ(result.path, files.paths[i]);
    ASSERT_EQ(result.outcome, Outcome::kRead);
    EXPECT_FALSE(result.error.has_value());
    FileFacts facts;
    EXPECT_EQ(result.header_title, ReadModuleFile(files.paths[i], facts));
    ExpectSameFacts(result.facts, facts);
    EXPECT_EQ(result.hash, HashBytes(View(files.bytes[i])));
    ExpectSameModule(result.module, AnalyseModule(View(files.bytes[i])));
  }
}

TEST(AnalysisPipelineTest, ResultsComeInTheListingsOrderWithEachFilesFacts) {
  const Collection files(150);
  // More workers than cores and a small window, so that files finish out of order and the
  // window fills up behind a slow one.
  const std::vector<AnalysisResult> results = Analyse(files.paths, Workers(6, 8));
  ExpectResultsOf(files, results);
  int opened = 0;
  for (const AnalysisResult& result : results)
    opened += result.module.opened ? 1 : 0;
  EXPECT_GT(opened, 100);  // the modules were read as modules
}

TEST(AnalysisPipelineTest, OneWorkerGivesWhatManyWorkersGive) {
  const Collection files(60);
  const std::vector<AnalysisResult> one = Analyse(files.paths, Workers(1));
  const std::vector<AnalysisResult> many = Analyse(files.paths, Workers(4));
  ExpectResultsOf(files, one);
  ASSERT_EQ(one.size(), many.size());
  for (std::size_t i = 0; i < one.size(); ++i) {
    SCOPED_TRACE(files.paths[i]);
    EXPECT_EQ(one[i].path, many[i].path);
    EXPECT_EQ(one[i].outcome, many[i].outcome);
    EXPECT_EQ(one[i].hash, many[i].hash);
    EXPECT_EQ(one[i].header_title, many[i].header_title);
    ExpectSameFacts(one[i].facts, many[i].facts);
    ExpectSameModule(one[i].module, many[i].module);
  }
}

TEST(AnalysisPipelineTest, TheDefaultIsOneWorkerForEachCoreButNoMoreThanFiles) {
  const Collection files(1);
  AnalysisPipeline single({{files.paths[0], std::nullopt}});
  EXPECT_EQ(single.workers(), 1u);
  std::vector<AnalysisJob> jobs(64, AnalysisJob{files.paths[0], std::nullopt});
  AnalysisPipeline many(std::move(jobs));
  EXPECT_EQ(many.workers(), std::max(1u, std::thread::hardware_concurrency()));
}

TEST(AnalysisPipelineTest, AnEmptyListingIsFinishedAtOnce) {
  AnalysisPipeline pipeline({});
  AnalysisResult result;
  EXPECT_EQ(pipeline.Next(result, 0ms), AnalysisPipeline::Status::kFinished);
}

KnownStamp StampOf(const std::string& path) {
  FileFacts facts;
  GetFileFacts(path, facts);
  return {facts.Size, DateText(facts), TimeText(facts)};
}

// A file whose entry still shows its record's size, date and time is not opened; any
// difference in one of the three has it read again.
TEST(AnalysisPipelineTest, AFileMatchingItsKnownStampIsNotRead) {
  const Collection files(5);
  std::vector<AnalysisJob> jobs;
  jobs.push_back({files.paths[0], StampOf(files.paths[0])});
  KnownStamp bigger = StampOf(files.paths[1]);
  bigger.size += 1;
  jobs.push_back({files.paths[1], bigger});
  KnownStamp other_day = StampOf(files.paths[2]);
  other_day.date = "01-01-1980";
  jobs.push_back({files.paths[2], other_day});
  KnownStamp other_time = StampOf(files.paths[3]);
  other_time.time = "00:00:00";
  jobs.push_back({files.paths[3], other_time});
  jobs.push_back({files.paths[4], StampOf(files.paths[4])});

  OpenCounter opens;
  AnalysisOptions options;
  options.open_file = opens.Opener();
  AnalysisPipeline pipeline(std::move(jobs), std::move(options));
  const std::vector<AnalysisResult> results = TakeAll(pipeline);

  ASSERT_EQ(results.size(), 5u);
  const Outcome expected[] = {Outcome::kUnchanged, Outcome::kRead, Outcome::kRead, Outcome::kRead,
                              Outcome::kUnchanged};
  for (std::size_t i = 0; i < results.size(); ++i) {
    SCOPED_TRACE(files.paths[i]);
    EXPECT_EQ(results[i].outcome, expected[i]);
    EXPECT_EQ(opens.Opened(files.paths[i]), expected[i] == Outcome::kRead);
    FileFacts facts;
    GetFileFacts(files.paths[i], facts);
    ExpectSameFacts(results[i].facts, facts);
  }
  EXPECT_EQ(opens.count(), 3);
}

// A stamp cannot vouch for something that is no longer a regular file: it is reported as the
// import reports it.
TEST(AnalysisPipelineTest, AStampDoesNotHideAFileThatIsGone) {
  const TempDir dir;
  const std::string gone = dir.File("gone.mod");
  const std::string now_dir = dir.File("now_a_directory.mod");
  std::filesystem::create_directory(now_dir);
  std::vector<AnalysisJob> jobs;
  jobs.push_back({gone, KnownStamp{0, "01-01-1980", "00:00:00"}});
  jobs.push_back({now_dir, StampOf(now_dir)});
  AnalysisPipeline pipeline(std::move(jobs));
  const std::vector<AnalysisResult> results = TakeAll(pipeline);
  ASSERT_EQ(results.size(), 2u);
  for (const AnalysisResult& result : results) {
    SCOPED_TRACE(result.path);
    EXPECT_EQ(result.outcome, Outcome::kFailed);
  }
}

// The error a file that cannot be read gets on the import's own thread today.
Error ErrorOfReading(const std::string& path) {
  FileFacts facts;
  try {
    ReadModuleFile(path, facts);
  } catch (const Error& error) {
    return error;
  }
  ADD_FAILURE() << path << " was read";
  return Error(ErrorKind::kFile, ErrorCode::kDeviceIo, path);
}

// Files that cannot be read take their place in the order with the error the import would have
// raised for each; a FIFO in a module file's place neither holds the import up nor is read.
TEST(AnalysisPipelineTest, FilesThatCannotBeReadGiveTheirErrorsInOrder) {
  const Collection files(4);
  const std::string vanished = files.dir.File("vanished.mod");
  WriteFile(vanished, {1, 2, 3});
  std::filesystem::remove(vanished);
  const std::string directory = files.dir.File("a_directory.mod");
  std::filesystem::create_directory(directory);
  const std::string fifo = files.dir.File("fifo.mod");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string no_parent = files.dir.File("missing/deeper.mod");

  const std::vector<std::string> paths = {files.paths[0], vanished, files.paths[1], directory,
                                          fifo,           files.paths[2], no_parent, files.paths[3]};
  const std::vector<AnalysisResult> results = Analyse(paths, Workers(3));
  ASSERT_EQ(results.size(), paths.size());
  for (std::size_t i = 0; i < paths.size(); ++i) {
    SCOPED_TRACE(paths[i]);
    EXPECT_EQ(results[i].index, i);
    EXPECT_EQ(results[i].path, paths[i]);
    const bool good = i == 0 || i == 2 || i == 5 || i == 7;
    if (good) {
      EXPECT_EQ(results[i].outcome, Outcome::kRead);
      continue;
    }
    ASSERT_EQ(results[i].outcome, Outcome::kFailed);
    ASSERT_TRUE(results[i].error.has_value());
    const Error expected = ErrorOfReading(paths[i]);
    EXPECT_EQ(results[i].error->kind(), ErrorKind::kFile);
    EXPECT_EQ(results[i].error->code(), expected.code());
    EXPECT_EQ(results[i].error->path(), paths[i]);
    EXPECT_STREQ(results[i].error->what(), expected.what());
  }
  EXPECT_EQ(results[1].error->code(), ErrorCode::kFileNotFound);
  EXPECT_EQ(results[3].error->code(), ErrorCode::kAccessError);
  EXPECT_EQ(results[4].error->code(), ErrorCode::kAccessError);
  EXPECT_EQ(results[6].error->code(), ErrorCode::kPathNotFound);
}

// A damaged module is a file like any other: it is hashed and read by the rules for files that
// are not modules, and nothing breaks.
TEST(AnalysisPipelineTest, BrokenModulesGiveTheirFactsWithoutHarm) {
  const TempDir dir;
  std::vector<std::string> paths;
  std::vector<Bytes> contents;
  const ModuleFormat formats[] = {ModuleFormat::kMod, ModuleFormat::kXm, ModuleFormat::kS3m,
                                  ModuleFormat::kIt};
  const ModuleDamage damages[] = {ModuleDamage::kTruncatedHeader, ModuleDamage::kTruncatedBody,
                                  ModuleDamage::kWrongMagic, ModuleDamage::kHugeCounts,
                                  ModuleDamage::kHugeLengths};
  for (const ModuleFormat format : formats) {
    for (const ModuleDamage damage : damages) {
      contents.push_back(WriteDamagedModule(Plan(format, 3, 2000), damage));
      paths.push_back(dir.File(std::string(ModuleFormatName(format)) + "_" +
                               std::string(ModuleDamageName(damage))));
      WriteFile(paths.back(), contents.back());
    }
  }
  const std::vector<AnalysisResult> results = Analyse(paths, Workers(3));
  ASSERT_EQ(results.size(), paths.size());
  for (std::size_t i = 0; i < results.size(); ++i) {
    SCOPED_TRACE(paths[i]);
    ASSERT_EQ(results[i].outcome, Outcome::kRead);
    EXPECT_EQ(results[i].hash, HashBytes(View(contents[i])));
    EXPECT_EQ(results[i].header_title, ReadModuleTitle(paths[i]));
    ExpectSameModule(results[i].module, AnalyseModule(View(contents[i])));
    const bool signed_format = i >= std::size(damages);  // XM, S3M, IT: no MOD
    if (signed_format && damages[i % std::size(damages)] == ModuleDamage::kWrongMagic) {
      EXPECT_FALSE(results[i].module.opened);
    }
  }
}

// A file larger than an analysis may take is hashed whole but never held whole, and a file
// larger than the bytes that may be in flight is still read, on its own.
TEST(AnalysisPipelineTest, LimitsOfSizeLeaveTheFileHashedButNotAnalysed) {
  const Collection files(12);
  AnalysisOptions small = Workers(3);
  small.limits.max_bytes = 4000;
  small.max_bytes_in_flight = 1;
  const std::vector<AnalysisResult> results = Analyse(files.paths, small);
  ASSERT_EQ(results.size(), files.paths.size());
  for (std::size_t i = 0; i < results.size(); ++i) {
    SCOPED_TRACE(files.paths[i]);
    ASSERT_EQ(results[i].outcome, Outcome::kRead);
    EXPECT_EQ(results[i].hash, HashBytes(View(files.bytes[i])));
    EXPECT_EQ(results[i].header_title, ReadModuleTitle(files.paths[i]));
    if (files.bytes[i].size() > small.limits.max_bytes) {
      EXPECT_FALSE(results[i].module.opened);
    } else {
      ExpectSameModule(results[i].module, AnalyseModule(View(files.bytes[i])));
    }
  }
}

// An opener that holds every file but the first until the test lets it go, as a slow disk
// would.
class Gate {
 public:
  std::function<int(const char*, int)> Opener() {
    return [this](const char* path, int flags) {
      std::unique_lock lock(mutex_);
      if (++opened_ > 1) changed_.wait(lock, [&] { return open_; });
      changed_.notify_all();
      return open(path, flags);
    };
  }
  void Open() {
    const std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  int opened() {
    const std::lock_guard lock(mutex_);
    return opened_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = false;
  int opened_ = 0;
};

TEST(AnalysisPipelineTest, NextWaitsNoLongerThanItIsTold) {
  const Collection files(3);
  Gate gate;
  AnalysisOptions options = Workers(1);
  options.open_file = gate.Opener();
  std::vector<AnalysisJob> jobs;
  for (const std::string& path : files.paths)
    jobs.push_back({path, std::nullopt});
  AnalysisPipeline pipeline(std::move(jobs), std::move(options));
  // Let go before the pipeline is joined, however the test ends.
  const std::unique_ptr<Gate, void (*)(Gate*)> release(&gate, [](Gate* g) { g->Open(); });

  AnalysisResult result;
  const auto deadline = std::chrono::steady_clock::now() + kDeadline;
  AnalysisPipeline::Status status = AnalysisPipeline::Status::kWaiting;
  while (status == AnalysisPipeline::Status::kWaiting && std::chrono::steady_clock::now() < deadline)
    status = pipeline.Next(result, 10ms);
  ASSERT_EQ(status, AnalysisPipeline::Status::kReady);
  EXPECT_EQ(result.index, 0u);
  // The second file is held at its opening: each call comes back empty-handed.
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(pipeline.Next(result, 5ms), AnalysisPipeline::Status::kWaiting);
  gate.Open();
  const std::vector<AnalysisResult> rest = TakeAll(pipeline);
  ASSERT_EQ(rest.size(), 2u);
  EXPECT_EQ(rest[0].index, 1u);
  EXPECT_EQ(rest[1].index, 2u);
}

// Stop ends the import's wait at once; no file is started after it, only the window's files
// were ever started, and the workers are joined without delay.
TEST(AnalysisPipelineTest, StopFinishesPromptlyAndStartsNoMoreFiles) {
  const Collection files(40);
  std::vector<AnalysisJob> jobs;
  for (int round = 0; round < 10; ++round) {
    for (const std::string& path : files.paths)
      jobs.push_back({path, std::nullopt});
  }
  OpenCounter opens;
  AnalysisOptions options = Workers(2, 6);
  options.open_file = opens.Opener();
  auto pipeline = std::make_unique<AnalysisPipeline>(std::move(jobs), std::move(options));

  AnalysisResult result;
  int taken = 0;
  const auto deadline = std::chrono::steady_clock::now() + kDeadline;
  while (taken < 3 && std::chrono::steady_clock::now() < deadline) {
    if (pipeline->Next(result, 30ms) == AnalysisPipeline::Status::kReady) ++taken;
  }
  ASSERT_EQ(taken, 3);
  pipeline->Stop();
  EXPECT_EQ(pipeline->Next(result, 0ms), AnalysisPipeline::Status::kFinished);
  const int opened_at_stop = opens.count();
  EXPECT_LE(opened_at_stop, 3 + 6);

  auto joined = std::async(std::launch::async, [&] { pipeline.reset(); });
  ASSERT_EQ(joined.wait_for(kDeadline), std::future_status::ready);
  EXPECT_EQ(opens.count(), opened_at_stop);
}

// An import ended before it took a single result (an error of the catalogue, say) leaves the
// workers waiting on a full window; they are still joined.
TEST(AnalysisPipelineTest, APipelineNobodyReadsIsJoined) {
  const Collection files(30);
  auto pipeline = std::make_unique<AnalysisPipeline>(
      [&] {
        std::vector<AnalysisJob> jobs;
        for (const std::string& path : files.paths)
          jobs.push_back({path, std::nullopt});
        return jobs;
      }(),
      Workers(2, 4));
  auto joined = std::async(std::launch::async, [&] { pipeline.reset(); });
  ASSERT_EQ(joined.wait_for(kDeadline), std::future_status::ready);
}

// A worker must never take a signal that the program's own thread reads from a descriptor:
// SIGTERM's default action would end the program with the terminal left in raw mode.
TEST(AnalysisPipelineTest, WorkersBlockEverySignal) {
  const Collection files(2);
  std::atomic<int> unblocked = 0;
  AnalysisOptions options = Workers(2);
  options.open_file = [&](const char* path, int flags) {
    sigset_t mask;
    pthread_sigmask(SIG_BLOCK, nullptr, &mask);
    for (const int signal : {SIGTERM, SIGHUP, SIGWINCH, SIGINT})
      if (sigismember(&mask, signal) != 1) ++unblocked;
    return open(path, flags);
  };
  std::vector<AnalysisJob> jobs;
  for (const std::string& path : files.paths)
    jobs.push_back({path, std::nullopt});
  AnalysisPipeline pipeline(std::move(jobs), std::move(options));
  EXPECT_EQ(TakeAll(pipeline).size(), 2u);
  EXPECT_EQ(unblocked, 0);
  // The thread that started the workers keeps its own mask.
  sigset_t mask;
  pthread_sigmask(SIG_BLOCK, nullptr, &mask);
  EXPECT_EQ(sigismember(&mask, SIGTERM), 0);
}

// The module library complains about damaged files from the worker threads; none of it may
// reach the terminal.
TEST(AnalysisPipelineTest, NothingIsWrittenToTheTerminal) {
  const TempDir dir;
  std::vector<std::string> paths;
  const ModuleFormat formats[] = {ModuleFormat::kMod, ModuleFormat::kXm, ModuleFormat::kS3m,
                                  ModuleFormat::kIt};
  for (const ModuleFormat format : formats) {
    ModulePlan plan = Plan(format, 1, 500);
    paths.push_back(dir.File(std::string(ModuleFormatName(format))));
    WriteFile(paths.back(), WriteModuleBytes(plan));
    for (const ModuleDamage damage : {ModuleDamage::kTruncatedBody, ModuleDamage::kHugeCounts,
                                      ModuleDamage::kHugeLengths}) {
      paths.push_back(dir.File(std::string(ModuleFormatName(format)) + "_" +
                               std::string(ModuleDamageName(damage))));
      WriteFile(paths.back(), WriteDamagedModule(plan, damage));
    }
  }
  paths.push_back(dir.File("missing"));

  std::size_t count = 0;
  EXPECT_EQ(WrittenToTheTerminal(dir.File("terminal"),
                                 [&] { count = Analyse(paths, Workers(3)).size(); }),
            "");
  EXPECT_EQ(count, paths.size());
}

}  // namespace
}  // namespace trovane
