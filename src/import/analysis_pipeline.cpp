#include "import/analysis_pipeline.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <new>
#include <system_error>
#include <utility>

#include "import/file_descriptor.h"

namespace trovane {
namespace {

// Files are read in pieces of this size: each is hashed while it is still in the processor's
// cache, and Stop is noticed between them.
constexpr std::size_t kPieceBytes = std::size_t{128} << 10;
// A worker keeps its buffer from one file to the next, unless a rare large file made it
// bigger than this.
constexpr std::size_t kKeptBufferBytes = std::size_t{16} << 20;

// A read of at most `size` bytes at the descriptor's position; EINTR is retried, anything else
// throws for `path`.
std::size_t ReadSome(int fd, std::byte* into, std::size_t size, const std::string& path) {
  for (;;) {
    const ssize_t got = read(fd, into, size);
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) ThrowOsError(ErrorKind::kFile, errno, path);
  }
}

// The entry of a file whose record is known still shows the record's size, date and time: the
// file has not changed since it was catalogued, and need not be opened. Only a regular file can
// match; anything else, or an entry that cannot be looked up, is left to the read, which reports
// it as it would for any file.
bool Unchanged(const std::string& path, const KnownStamp& known, FileFacts& facts) {
  struct stat entry {};
  if (stat(path.c_str(), &entry) != 0 || !S_ISREG(entry.st_mode)) return false;
  FileFacts found;
  SetFileFacts(entry, path, found);
  if (found.Size != known.size || DateText(found) != known.date ||
      TimeText(found) != known.time) {
    return false;
  }
  facts = found;
  return true;
}

int OpenFile(const char* path, int flags) {
  return open(path, flags);
}

// A file too large to analyse is still told from a file that is no module by its header, and
// named by its format's title field.
void RecogniseByHeader(std::span<const std::byte> header, AnalysisResult& result) {
  result.module.recognised =
      LooksLikeModule(header, static_cast<std::uint64_t>(result.facts.Size));
  if (result.module.recognised) result.module.title = TitleFromFormatField(header);
}

}  // namespace

AnalysisPipeline::AnalysisPipeline(std::vector<AnalysisJob> jobs, AnalysisOptions options)
    : jobs_(std::move(jobs)), options_(std::move(options)) {
  if (!options_.open_file) options_.open_file = OpenFile;
  unsigned workers = options_.workers;
  if (workers == 0) workers = std::max(1u, std::thread::hardware_concurrency());
  workers = static_cast<unsigned>(std::min<std::size_t>(workers, jobs_.size()));
  std::size_t window = options_.window;
  if (window == 0) window = 2 * std::size_t{std::max(workers, 1u)} + 4;
  slots_.resize(window);

  // Workers inherit the signal mask of the thread that starts them. The program reads its
  // signals through a descriptor on its own thread; a worker with them unblocked would take
  // SIGTERM's default action, ending the program without restoring the terminal.
  sigset_t all;
  sigset_t previous;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &previous);
  try {
    for (unsigned i = 0; i < workers; ++i)
      threads_.emplace_back([this] { Work(); });
  } catch (const std::system_error&) {
    // Fewer workers than asked for (none at all: Next does the work itself).
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

AnalysisPipeline::~AnalysisPipeline() {
  Stop();
  for (std::thread& thread : threads_)
    thread.join();
}

void AnalysisPipeline::Stop() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  work_.notify_all();
  ready_.notify_all();
}

AnalysisPipeline::Status AnalysisPipeline::Next(AnalysisResult& result,
                                                std::chrono::milliseconds timeout) {
  if (threads_.empty()) {
    // The one file is read on the caller's thread, however long it takes: a slow import beats
    // none when the system cannot start a thread.
    if (stopping_ || next_deliver_ >= jobs_.size()) return Status::kFinished;
    std::optional<AnalysisResult> done = Process(next_deliver_, caller_buffer_);
    if (!done) return Status::kFinished;
    result = std::move(*done);
    ++next_deliver_;
    return Status::kReady;
  }

  std::unique_lock lock(mutex_);
  const std::size_t window = slots_.size();
  const auto arrived = [&] {
    if (stopping_ || next_deliver_ >= jobs_.size()) return true;
    const Slot& slot = slots_[next_deliver_ % window];
    return slot.result.has_value() || slot.lost;
  };
  if (!ready_.wait_for(lock, timeout, arrived)) return Status::kWaiting;
  if (stopping_ || next_deliver_ >= jobs_.size()) return Status::kFinished;
  Slot& slot = slots_[next_deliver_ % window];
  if (slot.lost) {
    result = AnalysisResult{};
    result.index = next_deliver_;
    result.path = jobs_[next_deliver_].path;
    result.error = Error(ErrorKind::kFile, ErrorCode::kOutOfMemory, result.path);
    slot.lost = false;
  } else {
    result = std::move(*slot.result);
    slot.result.reset();
  }
  ++next_deliver_;
  lock.unlock();
  work_.notify_all();
  return Status::kReady;
}

void AnalysisPipeline::Work() noexcept {
  std::vector<std::byte> buffer;
  const std::size_t window = slots_.size();
  for (;;) {
    std::size_t index = 0;
    {
      std::unique_lock lock(mutex_);
      work_.wait(lock, [&] {
        return stopping_ || next_claim_ >= jobs_.size() || next_claim_ < next_deliver_ + window;
      });
      if (stopping_ || next_claim_ >= jobs_.size()) return;
      index = next_claim_++;
    }
    Slot& slot = slots_[index % window];
    try {
      std::optional<AnalysisResult> result = Process(index, buffer);
      if (buffer.capacity() > kKeptBufferBytes) std::vector<std::byte>().swap(buffer);
      if (!result) return;
      const std::lock_guard lock(mutex_);
      slot.result = std::move(*result);
    } catch (...) {
      // Only memory running out while an error is recorded gets here. The caller makes this
      // file's error itself, and this worker stops: it could not hold a file either.
      const std::lock_guard lock(mutex_);
      slot.lost = true;
      ready_.notify_one();
      return;
    }
    ready_.notify_one();
  }
}

std::optional<AnalysisResult> AnalysisPipeline::Process(std::size_t index,
                                                        std::vector<std::byte>& buffer) {
  AnalysisJob& job = jobs_[index];
  AnalysisResult result;
  result.index = index;
  result.path = job.path;
  const std::string& path = result.path;
  try {
    if (job.known && Unchanged(path, *job.known, result.facts)) {
      result.outcome = AnalysisResult::Outcome::kUnchanged;
    } else {
      // Opening never waits (a FIFO or a device in a module file's place would hold the
      // import for ever), and only a regular file is read; the check is made on the open
      // descriptor, so it holds for the file that is read.
      const FileDescriptor file(
          options_.open_file(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
      if (file.get() < 0) ThrowOsError(ErrorKind::kFile, errno, path);
      struct stat entry {};
      if (fstat(file.get(), &entry) != 0) ThrowOsError(ErrorKind::kFile, errno, path);
      if (!S_ISREG(entry.st_mode)) Throw(ErrorKind::kFile, ErrorCode::kAccessError, path);
      SetFileFacts(entry, path, result.facts);
      const auto size = static_cast<std::size_t>(entry.st_size);
      const bool whole = size <= options_.limits.max_bytes
                             ? ReadFile(file.get(), size, result, buffer)
                             : HashLargeFile(file.get(), result, buffer);
      if (!whole) return std::nullopt;
      result.outcome = AnalysisResult::Outcome::kRead;
    }
  } catch (const Error& error) {
    result.outcome = AnalysisResult::Outcome::kFailed;
    result.error = error.path().empty() ? error.WithPath(path) : error;
  } catch (const std::bad_alloc&) {
    result.outcome = AnalysisResult::Outcome::kFailed;
    result.error = Error(ErrorKind::kFile, ErrorCode::kOutOfMemory, path);
  } catch (...) {
    result.outcome = AnalysisResult::Outcome::kFailed;
    result.error = Error(ErrorKind::kFile, ErrorCode::kDeviceIo, path);
  }
  job.known.reset();
  return result;
}

// Holds a file's bytes against the cap for as long as the file is in memory.
class AnalysisPipeline::Reservation {
 public:
  Reservation(AnalysisPipeline& pipeline, std::size_t bytes)
      : pipeline_(pipeline), bytes_(bytes), held_(pipeline.ReserveBytes(bytes)) {}
  ~Reservation() {
    if (held_) pipeline_.ReleaseBytes(bytes_);
  }
  Reservation(const Reservation&) = delete;
  Reservation& operator=(const Reservation&) = delete;
  bool held() const { return held_; }

 private:
  AnalysisPipeline& pipeline_;
  std::size_t bytes_;
  bool held_;
};

// Reads the whole file into buffer, hashing each piece as it arrives, while it is still in the
// processor's cache, then analyses it. A file that has grown past the limit since its entry was
// read is hashed to its end but not analysed. False when Stop came first.
bool AnalysisPipeline::ReadFile(int fd, std::size_t size, AnalysisResult& result,
                                std::vector<std::byte>& buffer) {
  const Reservation reservation(*this, size);
  if (!reservation.held()) return false;
  // One byte more than the entry says, so that the end of the file is seen without growing.
  buffer.resize(size + 1);
  ContentHasher hasher;
  std::size_t filled = 0;
  for (;;) {
    if (stopping_) return false;
    if (filled == buffer.size()) {
      if (buffer.size() > options_.limits.max_bytes) break;
      buffer.resize(std::min(buffer.size() + kPieceBytes, options_.limits.max_bytes + 1));
    }
    const std::size_t got = ReadSome(fd, buffer.data() + filled,
                                     std::min(kPieceBytes, buffer.size() - filled), result.path);
    if (got == 0) break;
    hasher.Add(std::span(buffer).subspan(filled, got));
    filled += got;
  }
  const std::span<const std::byte> bytes = std::span(buffer).first(filled);
  result.header_title = TitleFromHeader(bytes);
  if (filled > options_.limits.max_bytes) {
    RecogniseByHeader(bytes, result);
    for (;;) {
      if (stopping_) return false;
      const std::size_t got = ReadSome(fd, buffer.data(), buffer.size(), result.path);
      if (got == 0) break;
      hasher.Add(std::span(buffer).first(got));
    }
  } else {
    result.module = AnalyseModule(bytes, options_.limits);
  }
  result.hash = hasher.Finish();
  return true;
}

// A file larger than the analysis would take is only hashed, a chunk at a time, and its
// header title read from the first chunk.
bool AnalysisPipeline::HashLargeFile(int fd, AnalysisResult& result,
                                     std::vector<std::byte>& buffer) {
  buffer.resize(kPieceBytes);
  ContentHasher hasher;
  bool first = true;
  for (;;) {
    if (stopping_) return false;
    const std::size_t got = ReadSome(fd, buffer.data(), buffer.size(), result.path);
    if (first) {
      result.header_title = TitleFromHeader(std::span(buffer).first(got));
      RecogniseByHeader(std::span(buffer).first(got), result);
    }
    first = false;
    if (got == 0) break;
    hasher.Add(std::span(buffer).first(got));
  }
  result.hash = hasher.Finish();
  return true;
}

bool AnalysisPipeline::ReserveBytes(std::size_t bytes) {
  std::unique_lock lock(mutex_);
  work_.wait(lock, [&] {
    return stopping_ || bytes_in_flight_ == 0 ||
           bytes_in_flight_ + bytes <= options_.max_bytes_in_flight;
  });
  if (stopping_) return false;
  bytes_in_flight_ += bytes;
  return true;
}

void AnalysisPipeline::ReleaseBytes(std::size_t bytes) {
  {
    const std::lock_guard lock(mutex_);
    bytes_in_flight_ -= bytes;
  }
  work_.notify_all();
}

}  // namespace trovane
