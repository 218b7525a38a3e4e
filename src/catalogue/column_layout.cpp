/*
 * Converts a table's column layout between its byte form and a list of columns with offsets, and
 * checks the names in it. LayoutBytes writes what ParseLayout reads. ParseLayout refuses any
 * malformed layout and gives each column the next offset in turn, so a record is its columns laid
 * end to end.
 */
#include "catalogue/column_layout.h"

#include <strings.h>

#include "errors.h"

namespace trovane {
namespace {

bool IsLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

}  // namespace

int ColumnLayout::Find(std::string_view name) const {
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (columns[i].name == name) return static_cast<int>(i);
  }
  return -1;
}

bool IsValidName(std::string_view name) {
  // The size is counted in bytes: a name of 30 characters passes, one of 31 fails.
  if (name.empty() || name.size() > 30 || !IsLetter(name.front())) return false;
  for (const char c : name) {
    if (!IsLetter(c) && !(c >= '0' && c <= '9') && c != '_') return false;
  }
  return true;
}

void CheckName(std::string_view name) {
  if (!IsValidName(name)) Throw(ErrorKind::kCatalogue, ErrorCode::kInvalidName);
}

std::vector<std::uint8_t> LayoutBytes(std::span<const Column> columns) {
  std::vector<std::uint8_t> bytes;
  // Low byte first, the order in which u16 in ParseLayout reads it back.
  const auto append16 = [&bytes](std::size_t value) {
    bytes.push_back(static_cast<std::uint8_t>(value & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
  };
  append16(columns.size());
  for (const Column& column : columns) {
    bytes.push_back(static_cast<std::uint8_t>(column.type));
    // Number columns carry no width; ParseLayout derives 4 or 2 from the type.
    if (column.type == ColumnType::kText) append16(column.width);
    bytes.insert(bytes.end(), column.name.begin(), column.name.end());
    bytes.push_back(0);
  }
  return bytes;
}

ColumnLayout ParseLayout(std::span<const std::uint8_t> bytes) {
  std::size_t at = 0;
  const auto u8 = [&]() -> std::uint8_t {
    // Reading past the end turns any truncated layout into a type mismatch instead of an
    // out-of-range read.
    if (at >= bytes.size()) Throw(ErrorKind::kCatalogue, ErrorCode::kTypeMismatch);
    return bytes[at++];
  };
  const auto u16 = [&]() -> std::uint16_t {
    const std::uint8_t low = u8();
    // low is read into its own variable first because two u8() calls in one expression would run
    // in an unspecified order. Bytes 0x02 0x01 give 0x0102, which is 258.
    return static_cast<std::uint16_t>(low | (u8() << 8));
  };

  ColumnLayout layout;
  const std::uint16_t count = u16();
  if (count == 0) Throw(ErrorKind::kCatalogue, ErrorCode::kTypeMismatch);
  for (std::uint16_t i = 0; i < count; ++i) {
    Column column;
    column.type = static_cast<ColumnType>(u8());
    switch (column.type) {
      case ColumnType::kText:
        column.width = u16();
        if (column.width == 0) Throw(ErrorKind::kCatalogue, ErrorCode::kTypeMismatch);
        break;
      case ColumnType::kInt32:
        column.width = 4;
        break;
      case ColumnType::kInt16:
        column.width = 2;
        break;
      default:
        Throw(ErrorKind::kCatalogue, ErrorCode::kTypeMismatch);
    }
    // Takes name bytes up to the zero byte; a missing terminator runs into u8's end check.
    for (char c = static_cast<char>(u8()); c != '\0'; c = static_cast<char>(u8())) {
      column.name += c;
    }
    CheckName(column.name);
    for (const Column& other : layout.columns) {
      // Compared without regard to case, so "title" after "Title" is refused.
      if (strcasecmp(other.name.c_str(), column.name.c_str()) == 0) {
        Throw(ErrorKind::kCatalogue, ErrorCode::kInvalidName);
      }
    }
    // For example, Text 40, Int32 and Int16 get offsets 0, 40 and 44, and record_length becomes
    // 46.
    column.offset = layout.record_length;
    layout.record_length += column.width;
    layout.columns.push_back(std::move(column));
  }
  // Bytes left over after the last column also count as malformed.
  if (at != bytes.size()) Throw(ErrorKind::kCatalogue, ErrorCode::kTypeMismatch);
  return layout;
}

}  // namespace trovane
