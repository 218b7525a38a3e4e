#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <type_traits>

namespace trovane {

// A fixed-width text field: one byte per character, no terminator. A value is stored
// left-aligned, cut at the width and filled up with blanks, so trailing blanks carry no meaning.
template <std::size_t N>
struct FixedText {
  static constexpr std::size_t kWidth = N;
  std::array<char, N> bytes{};

  void Set(std::string_view value) {
    const std::size_t n = std::min(value.size(), N);
    std::copy_n(value.begin(), n, bytes.begin());
    std::fill(bytes.begin() + n, bytes.end(), ' ');
  }
  std::string_view View() const { return {bytes.data(), N}; }
  bool operator==(const FixedText&) const = default;
};

// A signed integer kept least significant byte first whatever the machine, with no alignment,
// so the record has no gaps and the same bytes on every machine.
template <typename Int>
struct LittleEndian {
  std::array<unsigned char, sizeof(Int)> bytes{};

  operator Int() const {  // NOLINT(google-explicit-constructor): reads like the field it is
    std::make_unsigned_t<Int> value = 0;
    for (std::size_t i = sizeof(Int); i-- > 0;)
      value = (value << 8) | bytes[i];
    return static_cast<Int>(value);
  }
  LittleEndian& operator=(Int value) {
    auto bits = static_cast<std::make_unsigned_t<Int>>(value);
    for (auto& byte : bytes) {
      byte = static_cast<unsigned char>(bits & 0xFF);
      bits = static_cast<std::make_unsigned_t<Int>>(bits >> 8);
    }
    return *this;
  }
  bool operator==(const LittleEndian&) const = default;
};

// One catalogue row, laid out as the table's columns: 169 bytes, no gaps. A value-initialised
// record is all zero bytes, which is how the record buffer starts.
struct TrackRecord {
  FixedText<15> FileName;
  LittleEndian<std::int32_t> FileSize;
  FixedText<10> FileDate;
  FixedText<10> FileTime;
  FixedText<20> TrackTitle;
  FixedText<3> Patterns;
  FixedText<5> Instruments;
  FixedText<10> PlayTime;
  FixedText<30> Source;
  FixedText<60> Notes;
  LittleEndian<std::int16_t> Quality;

  std::span<const std::byte> Bytes() const {
    return {reinterpret_cast<const std::byte*>(this), sizeof(TrackRecord)};
  }
  std::span<std::byte> Bytes() { return {reinterpret_cast<std::byte*>(this), sizeof(TrackRecord)}; }
  bool operator==(const TrackRecord&) const = default;
};

static_assert(sizeof(TrackRecord) == 169, "a catalogue row is 169 bytes with no gaps");
static_assert(alignof(TrackRecord) == 1);
static_assert(std::is_trivially_copyable_v<TrackRecord>);
static_assert(offsetof(TrackRecord, FileSize) == 15);
static_assert(offsetof(TrackRecord, Quality) == 167);

}  // namespace trovane
