#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "catalogue/sqlite_handle.h"
#include "catalogue/table.h"
#include "catalogue/table_schema.h"

// A table's database file from its creation to its opening: made whole or not at all, checked
// to hold the table before anything is written to it, opened for reading and writing, or for
// reading only when this user may not write it. Every error of the file names the path given.
namespace trovane {

// An open file holding a table.
struct TableFile {
  // A read-only view's lock on the file (read_only_open.h); null for a writable one. Declared
  // before the connection, so that it is let go only after the connection is closed.
  std::shared_ptr<void> lock;
  Connection db;
  TableDefinition definition;
  // The file a read-only snapshot shows; empty for any other view.
  std::string snapshot_of;
  // Why a read-only view may not change the file ("Permission denied", on a read-only mount
  // with that as its note), naming it; none for a writable one.
  std::optional<Error> read_only;
};

// Table::OpenTable's opening: a file that is not such a database is never modified; one that
// is, opened for writing, gains the side columns of `side` it lacks (and the substring index,
// calling `progress` while it is filled), and its unique indexes that `indexes` names as not
// unique become so (DropUniqueness).
TableFile OpenTableFile(const std::string& path, std::string_view table_name,
                        std::span<const std::uint8_t> layout, SideColumns side,
                        const BuildProgress& progress = {},
                        std::span<const IndexSpec> indexes = {});

// Table::CreateTable's making: the file with the table and its indexes, built under another
// name and renamed into place. When another program made the catalogue meanwhile, that one is
// opened.
TableFile CreateTableFile(const std::string& path, std::string_view table_name,
                          std::span<const std::uint8_t> layout,
                          std::span<const IndexSpec> indexes, SideColumns side);

// Sizes the page cache of `db` for a group of inserts (group_open) or for everything else.
void SetPageCache(Connection& db, bool group_open);

// A view of the file that the read-only snapshot `snapshot` shows, through the log of the
// writer that has opened it since (SnapshotOutdated). Throws when none can be had now.
TableFile ViewThroughTheLog(const TableFile& snapshot);

// Another view of the file `file` shows, opened as that one was: for reading and writing, or for
// reading only, sharing its lock.
TableFile AnotherView(const TableFile& file);

}  // namespace trovane
