#include "catalogue/text_index.h"

#include <algorithm>
#include <limits>
#include <set>

#include "errors.h"

namespace trovane {
namespace {

// Rows put into a new index per statement, between calls of the progress.
constexpr std::int64_t kBuildBatch = 20000;

// The sequences a query requires at most. Each is one more list of rows for FTS5 to merge; a
// dozen spread over a long text already leave few rows that hold them all but not the text.
constexpr std::size_t kMostSequences = 12;

// The searched columns, then Path when the table has it.
std::vector<std::string> Columns(const TableDefinition& table,
                                 std::span<const std::string_view> searched) {
  std::vector<std::string> columns(searched.begin(), searched.end());
  if (table.side.path) columns.emplace_back(kPathColumn);
  return columns;
}

// The length of the UTF-8 character starting with `lead`; 0 when no character starts so.
std::size_t CharacterLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// Where each character of `text` starts, and its end; none when `text` is not UTF-8 (or holds
// a zero byte, which no query may).
std::optional<std::vector<std::size_t>> CharacterStarts(std::string_view text) {
  std::vector<std::size_t> starts;
  for (std::size_t at = 0; at < text.size();) {
    const auto lead = static_cast<unsigned char>(text[at]);
    const std::size_t length = CharacterLength(lead);
    if (lead == 0 || length == 0 || at + length > text.size()) return std::nullopt;
    for (std::size_t i = 1; i < length; ++i) {
      if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) return std::nullopt;
    }
    starts.push_back(at);
    at += length;
  }
  starts.push_back(text.size());
  return starts;
}

// `text` as an FTS5 string: inside double quotes every character is itself, a double quote
// written twice. So no operator, column name or wildcard of the query syntax can be typed.
std::string Quoted(std::string_view text) {
  std::string quoted = "\"";
  for (const char c : text) {
    quoted += c;
    if (c == '"') quoted += '"';
  }
  return quoted + "\"";
}

}  // namespace

std::string TextIndexColumns(const TableDefinition& table,
                             std::span<const std::string_view> searched) {
  std::string list;
  for (const std::string& column : Columns(table, searched)) {
    list += (list.empty() ? "" : ", ") + QuoteIdentifier(column);
  }
  return list;
}

// The values the index is given for a row: each column's text with two end marks (U+0001, which
// no stored text holds: the code page 437 columns hold that byte as a glyph). Every piece of one
// or two characters of a text then starts one of its three-character sequences, even at its end
// or in a text shorter than three, so the sequences that begin with a short text find every row
// holding it.
std::string TextIndexValues(const TableDefinition& table,
                            std::span<const std::string_view> searched) {
  std::string list;
  for (const std::string& column : Columns(table, searched)) {
    list += (list.empty() ? "" : ", ") + QuoteIdentifier(column) + " || char(1, 1)";
  }
  return list;
}

std::string TextIndexName(std::string_view table) {
  return std::string(table) + "#search";
}

std::string EarlierTextIndexName(std::string_view table) {
  return std::string(table) + "#text";
}

std::string TextIndexSql(const TableDefinition& table, std::span<const std::string_view> searched,
                         std::string_view name) {
  // The rows table holds the text (content=), and the index neither positions (detail=none)
  // nor each row's length in sequences (columnsize=0): the smallest index that still finds
  // every row holding a text.
  return "CREATE VIRTUAL TABLE " +
         QuoteIdentifier(name.empty() ? TextIndexName(table.name) : std::string(name)) +
         " USING fts5(" + TextIndexColumns(table, searched) + ", content='" + table.name +
         "', content_rowid='_id', tokenize='trigram', detail=none, columnsize=0)";
}

std::string StoredTextIndexSql(Connection& db, std::string_view table, std::string_view name) {
  Statement query(db.get(), "SELECT sql FROM sqlite_schema WHERE type = 'table' AND name = ?1");
  query.BindText(1, name.empty() ? TextIndexName(table) : std::string(name));
  std::string sql;
  if (query.Step()) sql = std::string(query.ColumnBytes(0));
  query.Reset();
  return sql;
}

void CreateTextIndex(Connection& db, const TableDefinition& table,
                     std::span<const std::string_view> searched, const BuildProgress& progress) {
  db.Execute(TextIndexSql(table, searched));
  const std::string rows = QuoteIdentifier(table.name);
  const std::int64_t count = db.QueryInt("SELECT count(*) FROM " + rows);
  const std::string columns = TextIndexColumns(table, searched);
  // Batches of rows, not of row ids: a file's ids may have gaps of any size.
  Statement batch_end(db.get(), "SELECT max(_id) FROM (SELECT _id FROM " + rows +
                                    " WHERE _id >= ?1 ORDER BY _id LIMIT " +
                                    std::to_string(kBuildBatch) + ")");
  Statement fill(db.get(), "INSERT INTO " + QuoteIdentifier(TextIndexName(table.name)) +
                               "(rowid, " + columns + ") SELECT _id, " +
                               TextIndexValues(table, searched) + " FROM " + rows +
                               " WHERE _id >= ?1 AND _id <= ?2");
  std::int64_t from = std::numeric_limits<std::int64_t>::min();
  for (std::int64_t done = 0; done < count; done = std::min(count, done + kBuildBatch)) {
    if (progress) progress(done, count);
    batch_end.BindInt(1, from);
    const bool found = batch_end.Step() && !batch_end.ColumnIsNull(0);
    const std::int64_t end = found ? batch_end.ColumnInt(0) : 0;
    batch_end.Reset();
    if (!found) break;
    fill.BindInt(1, from);
    fill.BindInt(2, end);
    fill.Run();
    if (end == std::numeric_limits<std::int64_t>::max()) break;
    from = end + 1;
  }
  if (progress && count > 0) progress(count, count);
}

std::optional<std::string> TrigramQuery(std::string_view text) {
  const auto starts = CharacterStarts(text);
  if (!starts || starts->size() < 4) return std::nullopt;
  const std::size_t sequences = starts->size() - 3;
  // Spread over the text, always with its first and last.
  std::set<std::string_view> chosen;
  const std::size_t wanted = std::min(sequences, kMostSequences);
  for (std::size_t i = 0; i < wanted; ++i) {
    const std::size_t n = wanted == 1 ? 0 : i * (sequences - 1) / (wanted - 1);
    chosen.insert(text.substr((*starts)[n], (*starts)[n + 3] - (*starts)[n]));
  }
  std::string query;
  for (const std::string_view sequence : chosen) {
    query += (query.empty() ? "" : " AND ") + Quoted(sequence);
  }
  return query;
}

std::optional<std::string> ShortText(std::string_view text) {
  if (text.empty() || text.size() > 2) return std::nullopt;
  std::string lowered(text);
  for (char& c : lowered) {
    if (c < ' ' || c > '~') return std::nullopt;
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lowered;
}

TextIndex::TextIndex(sqlite3* db, const TableDefinition& table)
    : quoted_(QuoteIdentifier(TextIndexName(table.name))) {
  const std::string columns = TextIndexColumns(table, table.side.searched);
  const std::string values = TextIndexValues(table, table.side.searched);
  const std::string rows = QuoteIdentifier(table.name);
  add_ = Statement(db, "INSERT INTO " + quoted_ + "(rowid, " + columns + ") SELECT _id, " +
                           values + " FROM " + rows + " WHERE _id = ?1");
  // An index over text kept elsewhere forgets a row only when told what it was given for it.
  remove_ = Statement(db, "INSERT INTO " + quoted_ + "(" + quoted_ + ", rowid, " + columns +
                              ") SELECT 'delete', _id, " + values + " FROM " + rows +
                              " WHERE _id = ?1");
  find_ = Statement(db, "SELECT rowid FROM " + quoted_ + " WHERE " + quoted_ +
                            " MATCH ?1 LIMIT ?2");
  // The index's own list of sequences, in this connection's temporary schema: the file is not
  // touched.
  const std::string terms = QuoteIdentifier(TextIndexName(table.name) + " terms");
  Statement(db, "CREATE VIRTUAL TABLE IF NOT EXISTS temp." + terms + " USING fts5vocab(main, " +
                    quoted_ + ", row)")
      .Run();
  starting_ = Statement(db, "SELECT term, doc FROM temp." + terms +
                                " WHERE term >= ?1 AND term < ?2");
}

void TextIndex::Add(std::int64_t id) {
  add_.BindInt(1, id);
  add_.Run();
}

void TextIndex::Remove(std::int64_t id) {
  remove_.BindInt(1, id);
  remove_.Run();
}

std::optional<std::vector<std::int64_t>> TextIndex::Find(std::string_view text,
                                                          std::int64_t limit) {
  std::string query;
  if (const std::optional<std::string> sequences = TrigramQuery(text)) {
    query = *sequences;
  } else if (const std::optional<std::string> short_text = ShortText(text)) {
    // Every sequence that begins with the text, each one more list of rows: as soon as those
    // lists hold more rows than the limit in all, the text is too common for the index.
    std::string after = *short_text;
    ++after.back();
    starting_.BindText(1, *short_text);
    starting_.BindText(2, after);
    std::int64_t rows = 0;
    while (starting_.Step()) {
      rows += starting_.ColumnInt(1);
      if (rows > limit) break;
      query += (query.empty() ? "" : " OR ") + Quoted(starting_.ColumnBytes(0));
    }
    starting_.Reset();
    if (rows > limit) return std::nullopt;
    if (query.empty()) return std::vector<std::int64_t>();
  } else {
    return std::nullopt;
  }
  std::vector<std::int64_t> ids = Candidates(query, limit + 1);
  if (static_cast<std::int64_t>(ids.size()) > limit) return std::nullopt;
  return ids;
}

std::vector<std::int64_t> TextIndex::Candidates(const std::string& query, std::int64_t limit) {
  std::vector<std::int64_t> ids;
  find_.BindText(1, query);
  find_.BindInt(2, limit);
  while (find_.Step()) ids.push_back(find_.ColumnInt(0));
  find_.Reset();
  return ids;
}

}  // namespace trovane
