#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The column layout a table is opened or created with, read from its bytes: a 16-bit count,
// then per column a type byte, for text a 16-bit width, and the name ended by a zero byte.
namespace trovane {

enum class ColumnType : std::uint8_t { kText = 12, kInt32 = 4, kInt16 = 3 };

struct Column {
  std::string name;
  ColumnType type;
  std::size_t width;   // bytes in the record
  std::size_t offset;  // where the column starts in the record
};

struct ColumnLayout {
  std::vector<Column> columns;
  std::size_t record_length = 0;  // the sum of the widths

  // Index of the column called `name` (exact), or -1.
  int Find(std::string_view name) const;
};

// The layout bytes of `columns`, as ParseLayout reads them (offsets are not written; a number's
// width follows from its type).
std::vector<std::uint8_t> LayoutBytes(std::span<const Column> columns);

// Reads layout bytes; malformed bytes give "Type mismatch", a bad column name "Invalid name".
ColumnLayout ParseLayout(std::span<const std::uint8_t> bytes);

// Table, column and index names: 1 to 30 characters, a letter first, then letters, digits
// and '_'. Names become SQL identifiers and are listed comma-separated in the file, so nothing
// else may appear in them. Two names differing only in letter case would clash in the file.
bool IsValidName(std::string_view name);
void CheckName(std::string_view name);  // throws "Invalid name"

}  // namespace trovane
