#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "catalogue/sqlite_handle.h"

// Opening a catalogue that this user may read but not change: another user's file, a file on a
// read-only medium, or one in a directory where its log cannot be made.
//
// An SQLite file in WAL mode is read together with two files beside it, the log (-wal) and its
// shared index (-shm). Whoever opens the file first creates them, owned by that user, and only
// the last one to close removes them. A reader that created them would leave files its owner
// may not write, and so lock the owner out of the catalogue. A read-only connection here
// therefore never creates a file:
//  - with no log beside the file, nobody has the file open (the last to close removes the
//    log once everything is in the file), so the file alone is the whole catalogue. It is read
//    as an unchanging snapshot (SQLite's "immutable": no locks, no log). Alone, that could
//    show a torn state: a writer who arrives meanwhile copies its log into the file when it
//    closes, changing pages under the reader. So the reader also holds a read lock on the
//    file's shared-lock range, as every SQLite reader does: a closing writer sees it is not
//    the last and leaves its log be. A writer can still copy its log into the file once the
//    log has grown large (thousands of pages), so the snapshot is given up for a view through
//    the log as soon as a log appears (SnapshotOutdated), which the table does before every
//    wait for the user: only a writer who starts during one command of the reader and writes
//    that much before the command ends could still change pages under it.
//  - with a log, it is read through the log and its index, both opened read-only, under
//    SQLite's own locking, exactly as a writer's other readers are.
// The lock is held for as long as the table is open. It is taken through an open file
// description of its own; closing that descriptor ends every lock SQLite holds on the file in
// this process, which is why it is closed only after the last connection (and why a process
// should not keep a writable table of the same file open beside a read-only one).
namespace trovane {

struct ReadOnlyConnection {
  // The shared lock on the file. Closing its descriptor would end every lock that SQLite holds
  // on the file in this process, so it must outlive every connection to the file: keep it
  // until the last one is closed, and pass it on when opening the file again.
  std::shared_ptr<void> lock;
  Connection db;
  bool snapshot = false;  // the file read alone, as it was when opened
};

// Opens the file at `path` for reading only, creating nothing beside it: "Permission denied"
// when it can be read only through a log whose index is missing and may not be made; "Database
// is busy" when a writer takes longer than `busy_timeout` to close. `lock` is the lock of an
// earlier opening of the same file, or null.
ReadOnlyConnection OpenReadOnly(const std::string& path, std::chrono::milliseconds busy_timeout,
                                std::shared_ptr<void> lock = nullptr);

// Whether a snapshot of `path` may no longer show what is in the file, because a writer has
// opened it since.
bool SnapshotOutdated(const std::string& path);

}  // namespace trovane
