#include "support/power_cut.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

namespace trovane {
namespace {

// The bytes from `offset` to `end` that the file holds (fewer when it ends first).
std::string BytesOf(const sqlite3_io_methods& methods, sqlite3_file* real, std::int64_t size,
                    std::int64_t offset, std::int64_t end) {
  end = std::min(end, size);
  if (end <= offset) return {};
  std::string bytes(static_cast<std::size_t>(end - offset), '\0');
  methods.xRead(real, bytes.data(), static_cast<int>(bytes.size()), offset);
  return bytes;
}

}  // namespace

PowerCut::PowerCut() : PassThroughVfs("trovane-power-cut") {}

void PowerCut::CutAt(std::int64_t operation) {
  cut_at_ = operation > 0 ? operations_ + operation : 0;
}

bool PowerCut::Operate() {
  if (cut_) return false;
  ++operations_;
  if (operations_ == cut_at_) cut_ = true;
  return !cut_;
}

void PowerCut::Remember(const File& file, Undo undo) {
  if (file.name == nullptr) return;
  undo.sequence = ++sequence_;
  unflushed_[file.name].push_back(std::move(undo));
}

void PowerCut::Opened(File& file) {
  // Every named file is known from its opening, so that its shared-memory index goes at the cut
  // even when nothing was written to it.
  if (file.name != nullptr) unflushed_[file.name];
}

int PowerCut::Write(File& file, const void* data, int amount, sqlite3_int64 offset) {
  if (!Operate()) return SQLITE_IOERR_WRITE;
  Undo undo;
  undo.offset = offset;
  undo.old_size = RealSize(file);
  undo.old_bytes = BytesOf(RealMethods(file), file.real, undo.old_size, offset, offset + amount);
  undo.new_bytes.assign(static_cast<const char*>(data), static_cast<std::size_t>(amount));
  Remember(file, std::move(undo));
  return PassThroughVfs::Write(file, data, amount, offset);
}

int PowerCut::Truncate(File& file, sqlite3_int64 size) {
  if (cut_) return SQLITE_IOERR_TRUNCATE;
  Undo undo;
  undo.offset = size;
  undo.old_size = RealSize(file);
  undo.old_bytes = BytesOf(RealMethods(file), file.real, undo.old_size, size, undo.old_size);
  Remember(file, std::move(undo));
  return PassThroughVfs::Truncate(file, size);
}

int PowerCut::Sync(File& file, int) {
  if (!Operate()) return SQLITE_IOERR_FSYNC;
  // What the disk keeps is what this object remembers, so the real flush, which would only
  // slow the runs down, is left out.
  if (file.name != nullptr) unflushed_[file.name].clear();
  return SQLITE_OK;
}

int PowerCut::FileControl(File& file, int op, void* arg) {
  if (op == SQLITE_FCNTL_SIZE_HINT && !cut_) {
    // The file may be grown ahead of a checkpoint's writes: that growth is undone too.
    Undo undo;
    undo.old_size = RealSize(file);
    undo.offset = undo.old_size;
    Remember(file, std::move(undo));
  }
  return PassThroughVfs::FileControl(file, op, arg);
}

int PowerCut::Delete(const char* name, int sync_directory) {
  if (cut_) return SQLITE_IOERR_DELETE;
  if (const auto file = unflushed_.find(std::string_view(name)); file != unflushed_.end()) {
    unflushed_.erase(file);
  }
  return PassThroughVfs::Delete(name, sync_directory);
}

void PowerCut::LoseUnflushedWrites(bool tear) {
  const Undo* last = nullptr;
  std::string last_file;
  for (const auto& [path, undos] : unflushed_) {
    for (const Undo& undo : undos) {
      if (!undo.new_bytes.empty() && (last == nullptr || undo.sequence > last->sequence)) {
        last = &undo;
        last_file = path;
      }
    }
  }
  for (const auto& [path, undos] : unflushed_) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) continue;
    for (auto undo = undos.rbegin(); undo != undos.rend(); ++undo) {
      if (::ftruncate(fd, undo->old_size) != 0 || undo->old_bytes.empty()) continue;
      [[maybe_unused]] const auto written =
          ::pwrite(fd, undo->old_bytes.data(), undo->old_bytes.size(), undo->offset);
    }
    if (tear && last != nullptr && path == last_file) {
      // The disk stopped half way through the write: whole sectors of it when it spans
      // several, else half its bytes.
      std::size_t kept = last->new_bytes.size() / 2;
      if (kept >= 512) kept -= kept % 512;
      if (kept > 0) {
        [[maybe_unused]] const auto written =
            ::pwrite(fd, last->new_bytes.data(), kept, last->offset);
      }
    }
    ::close(fd);
    ::unlink((path + "-shm").c_str());
  }
  unflushed_.clear();
}

}  // namespace trovane
