#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "catalogue/catalogue.h"
#include "catalogue/table.h"
#include "catalogue/track_record.h"
#include "errors.h"
#include "support/temp_catalogue.h"

namespace trovane::testing {

// One directory per test, shared with the command tests.
using ::trovane::TempDir;

struct TrackFields {
  std::string_view name;
  std::int32_t size = 0;
  std::string_view title = {};
  std::string_view date = {};
  std::string_view source = {};
  std::int16_t quality = 0;
  std::string_view time = {};
  std::string_view notes = {};
};

inline TrackRecord Track(const TrackFields& f) {
  TrackRecord record{};
  record.FileName.Set(f.name);
  record.FileSize = f.size;
  record.FileDate.Set(f.date);
  record.FileTime.Set(f.time);
  record.TrackTitle.Set(f.title);
  record.Patterns.Set("");
  record.Instruments.Set("");
  record.PlayTime.Set("");
  record.Source.Set(f.source);
  record.Notes.Set(f.notes);
  record.Quality = f.quality;
  return record;
}

inline TrackRecord Track(std::string_view name, std::int32_t size = 0,
                         std::string_view title = {}) {
  return Track(TrackFields{.name = name, .size = size, .title = title});
}

inline std::string Trimmed(std::string_view text) {
  const auto last = text.find_last_not_of(' ');
  return std::string(last == std::string_view::npos ? std::string_view{}
                                                    : text.substr(0, last + 1));
}

inline TrackRecord Current(Table& table) {
  TrackRecord record{};
  table.RetrieveRecord(record.Bytes());
  return record;
}

inline std::string CurrentName(Table& table) {
  return Trimmed(Current(table).FileName.View());
}

// The file names from the first record to the last in the current order.
inline std::vector<std::string> NamesInOrder(Table& table) {
  std::vector<std::string> names;
  for (table.MoveFirst(); !table.AtEnd(); table.MoveNext())
    names.push_back(CurrentName(table));
  return names;
}

inline std::vector<std::string> NamesBackwards(Table& table) {
  std::vector<std::string> names;
  for (table.MoveLast(); !table.AtStart(); table.MovePrevious()) {
    names.push_back(CurrentName(table));
  }
  return names;
}

inline std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteFileBytes(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Runs `action` and expects it to fail with `text` and `kind`.
template <typename Action>
void ExpectError(Action&& action, std::string_view text, ErrorKind kind = ErrorKind::kCatalogue) {
  try {
    action();
    ADD_FAILURE() << "expected \"" << text << "\", nothing was raised";
  } catch (const Error& error) {
    EXPECT_EQ(error.what(), text);
    EXPECT_EQ(error.kind(), kind) << text;
  }
}

// As ExpectError, for an error of the catalogue file, which must name `path`.
template <typename Action>
void ExpectFileError(Action&& action, std::string_view text, const std::string& path) {
  try {
    action();
    ADD_FAILURE() << "expected \"" << text << "\", nothing was raised";
  } catch (const Error& error) {
    EXPECT_EQ(error.what(), text);
    EXPECT_EQ(error.kind(), ErrorKind::kCatalogue) << text;
    EXPECT_EQ(error.path(), path) << text;
  }
}

}  // namespace trovane::testing
