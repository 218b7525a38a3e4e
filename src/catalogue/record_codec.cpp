/*
 * Converts between a record's fixed-width bytes and SQL values, and builds sort keys from those
 * bytes. Each column is found by its layout offset and width. Text columns are trimmed and
 * converted from code page 437 when bound, and blank-filled when read back. Integer columns are
 * kept least significant byte first and sign-extended from their width. RecordKey joins the
 * per-column sort keys from key_order.h in index column order.
 */
#include "catalogue/record_codec.h"

#include <algorithm>

#include "blank_text.h"
#include "catalogue/key_order.h"
#include "cp437.h"

namespace trovane {
namespace {

// The view points into the record itself, so it lives only as long as those bytes; nothing is
// trimmed or converted here.
std::string_view TextAt(std::span<const std::byte> record, const Column& column) {
  return {reinterpret_cast<const char*>(record.data()) + column.offset, column.width};
}

std::int64_t IntAt(std::span<const std::byte> record, const Column& column) {
  std::uint32_t bits = 0;
  // The bytes are walked from the highest offset down, so the first byte ends up least
  // significant: bytes 0x34 0x12 give 0x1234.
  for (std::size_t i = column.width; i-- > 0;) {
    bits = (bits << 8) | std::to_integer<std::uint32_t>(record[column.offset + i]);
  }
  // The cast sign-extends from the column's width, so bytes 0xFF 0xFF in a kInt16 column read as
  // -1, not 65535.
  if (column.type == ColumnType::kInt16) return static_cast<std::int16_t>(bits);
  return static_cast<std::int32_t>(bits);
}

// Only the low `width` bytes are kept: 70000 (0x11170) written to a kInt16 column stores 0x70
// 0x11, which reads back as 4464.
void PutInt(std::span<std::byte> record, const Column& column, std::int64_t value) {
  auto bits = static_cast<std::uint64_t>(value);
  for (std::size_t i = 0; i < column.width; ++i) {
    record[column.offset + i] = static_cast<std::byte>(bits & 0xFF);
    bits >>= 8;
  }
}

}  // namespace

// One parameter is used per layout column, so the statement needs that many consecutive parameters
// from first_parameter on.
void BindRecord(Statement& statement, int first_parameter, const ColumnLayout& layout,
                std::span<const std::byte> record) {
  int parameter = first_parameter;
  for (const Column& column : layout.columns) {
    if (column.type == ColumnType::kText) {
      const std::string_view text = TrimTrailingBlanks(TextAt(record, column));
      statement.BindText(parameter++, Cp437ToUtf8(text));
    } else {
      statement.BindInt(parameter++, IntAt(record, column));
    }
  }
}

// Columns are read in the same layout order that BindRecord binds them.
void ReadRecord(const Statement& statement, int first_column, const ColumnLayout& layout,
                std::span<std::byte> record) {
  int index = first_column;
  for (const Column& column : layout.columns) {
    if (column.type == ColumnType::kText) {
      auto* out = reinterpret_cast<char*>(record.data()) + column.offset;
      // The count Utf8ToCp437 returns marks where the blank fill starts, so a shorter text comes
      // back padded to width; a NULL reads as an empty view, so it comes back all blanks.
      const std::size_t n =
          Utf8ToCp437(statement.ColumnBytes(index++), std::span<char>(out, column.width));
      std::fill(out + n, out + column.width, ' ');
    } else {
      // Values out of the column's range can only come from outside this engine; they wrap.
      PutInt(record, column, statement.ColumnInt(index++));
    }
  }
}

std::string RecordKey(const ColumnLayout& layout, const IndexDefinition& index,
                      std::span<const std::byte> record, std::int64_t id) {
  std::string key;
  for (std::size_t i = 0; i < index.columns.size(); ++i) {
    const Column& column = layout.columns[index.columns[i]];
    switch (column.type) {
      case ColumnType::kText:
        // `forms` may be shorter than `columns`; a column with no form entry is keyed as plain
        // text.
        if (i < index.forms.size() && index.forms[i] == KeyForm::kTime) {
          AppendTimeKey(key, TextAt(record, column));
        } else {
          AppendTextKey(key, TextAt(record, column));
        }
        break;
      case ColumnType::kInt32:
        AppendInt32Key(key, static_cast<std::int32_t>(IntAt(record, column)));
        break;
      case ColumnType::kInt16:
        AppendInt16Key(key, static_cast<std::int16_t>(IntAt(record, column)));
        break;
    }
  }
  // Only a unique index leaves out the id, so equal column values give equal keys, which FindKey
  // uses to find a clash.
  if (!index.unique) AppendInt64Key(key, id);
  return key;
}

std::string TextColumnKey(std::string_view text, std::size_t width) {
  std::string key;
  // The text is cut to the column width first, because a longer search text would never match what
  // the column can hold.
  AppendTextKey(key, text.substr(0, std::min(text.size(), width)));
  return key;
}

}  // namespace trovane
