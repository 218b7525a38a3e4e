#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "catalogue/table.h"

// What the catalogue keeps of a module beyond its record's eleven fields, in plain side columns
// (table.h): the record's fields stay as they always were, cut to their widths, and these hold
// the whole of what the module says. None for a record typed by hand, for a file the module
// library cannot read, and for a record imported before these were kept.
namespace trovane {

struct RecordFacts {
  std::string format;       // the module library's short name: "mod", "xm", "it"…
  std::string format_name;  // its long name: "FastTracker 2", "Impulse Tracker"…
  std::string tracker;      // the program that made the file, when the file tells
  std::string artist;
  std::int64_t channels = 0;
  std::int64_t subsongs = 0;
  std::optional<std::int64_t> total_ms;  // all subsongs' play time; none when one never ends
  std::string full_title;                // UTF-8, whole
  // UTF-8, as the module library gives them; the names one a line. Bounded in all by whoever
  // stores them (the import keeps 8 KB), in this order of precedence; text_cut when more was
  // there.
  std::string message;
  std::string sample_names;
  std::string instrument_names;
  bool text_cut = false;

  bool operator==(const RecordFacts&) const = default;
};

// The plain side columns, in the order RecordFacts lists its members.
inline constexpr std::array<PlainColumn, 12> kRecordFactColumns{{
    {"Format", false},
    {"FormatName", false},
    {"Tracker", false},
    {"Artist", false},
    {"Channels", true},
    {"Subsongs", true},
    {"TotalPlayMs", true},
    {"FullTitle", false},
    {"Message", false},
    {"SampleNames", false},
    {"InstrumentNames", false},
    {"TextCut", true},
}};

// Sets side.plain to what the columns hold for `facts`; none in each when there are none.
void SetRecordFacts(SideFields& side, const std::optional<RecordFacts>& facts);

// The facts in `side.plain`: none when the record has none (its format is none) or the
// catalogue does not keep them.
std::optional<RecordFacts> RecordFactsOf(const SideFields& side);
// The same, taking the texts from `side` instead of copying them.
std::optional<RecordFacts> RecordFactsOf(SideFields&& side);

}  // namespace trovane
