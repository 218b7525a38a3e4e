#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "errors.h"
#include "import/content_hash.h"
#include "import/file_facts.h"
#include "import/module_analysis.h"

// The import reads, hashes and analyses module files on worker threads, one per core, ahead of
// the one thread that asks questions, inserts and draws. That thread takes the results back in
// the listing's order, waiting only a little each time, so it can keep the screen alive between
// results. Only a window of files is ever in flight, so memory does not grow with the listing.
namespace trovane {

// What the catalogue already knows of a file: its record's size, date and time. A file whose
// entry still shows them is taken as unchanged and is never opened.
struct KnownStamp {
  std::int32_t size = 0;
  std::string date;  // "MM-DD-YYYY", as DateText writes it
  std::string time;  // "HH:MM:SS", as TimeText writes it
};

// One file of the import's listing.
struct AnalysisJob {
  std::string path;  // as the file system's bytes, for opening
  std::optional<KnownStamp> known;
};

struct AnalysisResult {
  enum class Outcome {
    kRead,       // facts, hash, module and header_title describe the file
    kUnchanged,  // the file's entry matches its known stamp; only facts are set
    kFailed,     // the file could not be read; error says why
  };

  std::size_t index = 0;  // the job's place in the listing
  std::string path;       // the job's path
  Outcome outcome = Outcome::kFailed;
  // Size, date, time and attributes, from the entry of the file that was read (kRead) or
  // looked up (kUnchanged).
  FileFacts facts;
  ContentHash hash;     // of every byte of the file (kRead)
  ModuleFacts module;   // opened = false for a file the module library cannot read (kRead)
  // The title by the rule for files that are not modules: what the import uses when
  // module.opened is false (kRead).
  std::string header_title;
  // The error the import reports for this file, of kind kFile and naming its path, exactly as
  // reading it on the import's own thread would raise it (kFailed).
  std::optional<Error> error;
};

struct AnalysisOptions {
  // Worker threads; 0 means one for each core. Never more than the listing has files.
  unsigned workers = 0;
  // Files started ahead of the one the caller waits for, its own included; 0 means twice the
  // workers and four more. A result waiting to be taken is small (a file's bytes are let go
  // once it is analysed): memory is bounded by the bytes below, this bounds the work done for
  // nothing when the import stops, and how far the workers run ahead while a question waits.
  std::size_t window = 0;
  // The bytes of files held in memory at once by all workers together. A worker waits before
  // reading a file that would go past it, unless no other file is held, so a file larger than
  // the cap is still read, alone.
  std::size_t max_bytes_in_flight = std::size_t{64} << 20;
  // A file larger than limits.max_bytes is hashed as it is read and never held whole: it is not
  // analysed (module.opened = false), and its header title comes from its first bytes.
  ModuleLimits limits;
  // How a file is opened for reading, with open(2)'s arguments, called from several workers at
  // once. Tests count the files read through it; nullptr is open(2) itself.
  std::function<int(const char* path, int flags)> open_file;
};

class AnalysisPipeline {
 public:
  enum class Status {
    kReady,     // `result` holds the next file's result
    kWaiting,   // the next result was not ready within the time given; ask again
    kFinished,  // every result has been taken, or Stop was called
  };

  // Starts the workers on `jobs` at once. Worker threads start with every signal blocked: the
  // caller's thread reads the signals the program handles.
  explicit AnalysisPipeline(std::vector<AnalysisJob> jobs, AnalysisOptions options = {});
  // Stops and waits for the workers: at most one file each, whose analysis the limits bound.
  ~AnalysisPipeline();
  AnalysisPipeline(const AnalysisPipeline&) = delete;
  AnalysisPipeline& operator=(const AnalysisPipeline&) = delete;

  // The next result in the listing's order, waiting for it at most `timeout`. Called from one
  // thread only.
  Status Next(AnalysisResult& result, std::chrono::milliseconds timeout);

  // No file is started after this; files being read are let go at their next chunk, and
  // Next gives kFinished from now on. Returns at once; the destructor waits for the workers.
  void Stop();

  std::size_t size() const { return jobs_.size(); }  // files in the listing
  unsigned workers() const { return static_cast<unsigned>(threads_.size()); }

 private:
  class Reservation;

  void Work() noexcept;
  // The result of jobs_[index]; nothing when Stop came first.
  std::optional<AnalysisResult> Process(std::size_t index, std::vector<std::byte>& buffer);
  bool ReadFile(int fd, std::size_t size, AnalysisResult& result,
                std::vector<std::byte>& buffer);
  bool HashLargeFile(int fd, AnalysisResult& result, std::vector<std::byte>& buffer);
  bool ReserveBytes(std::size_t bytes);
  void ReleaseBytes(std::size_t bytes);

  std::vector<AnalysisJob> jobs_;
  AnalysisOptions options_;

  std::mutex mutex_;
  std::condition_variable work_;   // a worker may claim a file, or reserve bytes
  std::condition_variable ready_;  // the result the caller waits for has arrived
  std::atomic<bool> stopping_ = false;  // set under mutex_, read without it between chunks
  std::size_t next_claim_ = 0;    // the first file no worker has claimed yet
  std::size_t next_deliver_ = 0;  // the file whose result the caller takes next
  std::size_t bytes_in_flight_ = 0;
  // Results of the window, at their index modulo the window's size.
  struct Slot {
    std::optional<AnalysisResult> result;
    bool lost = false;  // its worker failed without a result: the caller makes one
  };
  std::vector<Slot> slots_;

  std::vector<std::thread> threads_;
  // The caller's own buffer, for when no worker thread could be started and Next does the work.
  std::vector<std::byte> caller_buffer_;
};

}  // namespace trovane
