/*
 * Gives tests a view of a table beneath its interface through TableProbe, which Table and its Impl
 * befriend. CheckIntegrity stops at the first failure among SQLite's integrity_check, the FTS5
 * substring index, the stored row count, the side-column indexes and every key index, in that
 * order. It returns "ok" or a description of what failed. VirtualMachineSteps adds up the
 * instruction counters of the connection's prepared statements.
 */
#include "support/catalogue_probes.h"

#include <sqlite3.h>

#include <utility>
#include <vector>

#include "catalogue/record_codec.h"
#include "catalogue/table_impl.h"
#include "errors.h"

namespace trovane {

// Befriended by Table and its Impl: reads the file through the members the engine keeps it with.
struct TableProbe {
  static Table::Impl& ImplOf(const Table& table) { return *table.impl_; }

  // FTS5's own check of the substring index, and the index compared with one made afresh from
  // the rows (FTS5 cannot compare them itself, since the index is given more than the rows hold).
  static std::string CheckTextIndex(Table::Impl& impl) {
    sqlite3* db = impl.db_.get();
    // FTS5 takes its checks as writes; a reader cannot ask for them.
    if (sqlite3_db_readonly(db, "main") == 1) return "ok";
    const TableDefinition& table = impl.table_;
    const std::string index = QuoteIdentifier(TextIndexName(table.name));
    const std::string columns = TextIndexColumns(table, table.side.searched);
    // run executes a statement for its effect. count returns the first column of the first row, or
    // 0 when there is no row.
    const auto run = [&](const std::string& sql) { Statement(db, sql).Run(); };
    const auto count = [&](const std::string& sql) {
      Statement query(db, sql);
      const std::int64_t n = query.Step() ? query.ColumnInt(0) : 0;
      query.Reset();
      return n;
    };
    std::int64_t differing = 0;
    try {
      // FTS5's integrity-check command throws an Error if the index is inconsistent, and the catch
      // below turns that into a message.
      run("INSERT INTO " + index + "(" + index + ") VALUES('integrity-check')");
      for (const char* name : {"kept terms", "fresh terms", "fresh"}) {
        // These drops clear temp tables left behind when an earlier check threw before its own
        // drops ran; otherwise the CREATEs below would fail.
        run("DROP TABLE IF EXISTS temp.\"" + std::string(name) + "\"");
      }
      run("CREATE VIRTUAL TABLE temp.\"kept terms\" USING fts5vocab(main, " + index + ", row)");
      // Builds a contentless trigram index from the current rows, using the same columns and
      // values as the kept index. Its vocabulary can then be compared with the kept one.
      run("CREATE VIRTUAL TABLE temp.\"fresh\" USING fts5(" + columns +
          ", content='', tokenize='trigram', detail=none, columnsize=0)");
      run("INSERT INTO temp.\"fresh\"(rowid, " + columns + ") SELECT _id, " +
          TextIndexValues(table, table.side.searched) + " FROM " + impl.quoted_table_);
      run("CREATE VIRTUAL TABLE temp.\"fresh terms\" USING fts5vocab(temp, \"fresh\", row)");
      const std::string kept = "SELECT term, doc FROM temp.\"kept terms\"";
      const std::string fresh = "SELECT term, doc FROM temp.\"fresh terms\"";
      // The two EXCEPT queries count (term, doc) pairs found on only one side. If the term "abc"
      // is in 3 rows in the kept index but in 2 rows in the fresh one, each side has one pair the
      // other lacks, giving 2.
      differing = count("SELECT count(*) FROM (" + kept + " EXCEPT " + fresh + ")") +
                  count("SELECT count(*) FROM (" + fresh + " EXCEPT " + kept + ")");
      for (const char* name : {"kept terms", "fresh terms", "fresh"}) {
        run("DROP TABLE temp.\"" + std::string(name) + "\"");
      }
    } catch (const Error& error) {
      return "the substring index is damaged (" + std::string(error.what()) + ")";
    }
    if (differing != 0) {
      return "the substring index does not match the rows (" + std::to_string(differing) +
             " sequences differ)";
    }
    return "ok";
  }

  static std::string Check(Table& whole) {
    Table::Impl& impl = ImplOf(whole);
    // Rest runs before anything is read, so the checks below see the table as it stands after that
    // call.
    impl.Rest();
    Connection& db = impl.db_;
    {
      Statement check(db.get(), "PRAGMA integrity_check");
      std::string answer;
      // integrity_check returns one row per problem, or a single "ok" row. The rows are joined
      // with newlines, so any problem makes the answer differ from "ok".
      while (check.Step()) {
        if (!answer.empty()) answer += '\n';
        answer += check.ColumnBytes(0);
      }
      if (answer != "ok") return answer;
    }
    if (impl.text_index_.present()) {
      std::string answer = CheckTextIndex(impl);
      if (answer != "ok") return answer;
    }
    const TableDefinition& table = impl.table_;
    // Compares the real number of rows with the count the table keeps for itself.
    const std::int64_t rows = db.QueryInt("SELECT count(*) FROM " + impl.quoted_table_);
    const std::int32_t stored = impl.RecordCount();
    if (rows != stored) return "the stored row count is " + std::to_string(stored);
    // The side columns' own indexes, whose entries integrity_check has compared with the rows.
    // (Table names are letters, digits and '_', so the name is a plain SQL string.)
    for (const auto& [present, column] : {std::pair{table.side.path, kPathColumn},
                                          std::pair{table.side.content_hash, kContentHashColumn}}) {
      if (present && db.QueryInt("SELECT count(*) FROM sqlite_schema WHERE type = 'index' AND "
                                 "name = '" + SideIndexName(table.name, column) + "'") == 0) {
        return "the index of " + std::string(column) + " is missing";
      }
    }
    // One buffer sized to a record is reused for every row of every index.
    std::vector<std::byte> record(table.layout.record_length);
    for (auto& index : impl.indexes_) {
      const std::string& name = index->definition().name;
      // Each index must hold exactly as many keys as there are rows. Every row's key must then be
      // found and lead back to that same row id, so one stale or missing key is caught.
      if (db.QueryInt("SELECT count(*) FROM " + index->source()) != rows) {
        return "index " + name + " does not hold one key per row";
      }
      Statement all(db.get(), "SELECT * FROM " + impl.quoted_table_);
      while (all.Step()) {
        // Column 0 is the row id, so the record's fields are read from column 1 on.
        ReadRecord(all, 1, table.layout, record);
        const std::int64_t row_id = all.ColumnInt(0);
        if (index->FindKey(index->KeyOf(record, row_id)) != row_id) {
          return "index " + name + " lacks the key of row " + std::to_string(row_id);
        }
      }
    }
    return "ok";
  }

  static std::int64_t Steps(const Table& table) {
    sqlite3* db = ImplOf(table).db_.get();
    std::int64_t steps = 0;
    // Walks every statement still prepared on the connection. Finalized statements no longer count
    // toward the total.
    for (sqlite3_stmt* statement = sqlite3_next_stmt(db, nullptr); statement != nullptr;
         statement = sqlite3_next_stmt(db, statement)) {
      steps += sqlite3_stmt_status(statement, SQLITE_STMTSTATUS_VM_STEP, 0);
    }
    return steps;
  }
};

std::string CheckIntegrity(Table& table) {
  return TableProbe::Check(table);
}

std::int64_t VirtualMachineSteps(const Table& table) {
  return TableProbe::Steps(table);
}

}  // namespace trovane
