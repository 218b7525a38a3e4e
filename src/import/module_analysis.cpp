#include "import/module_analysis.h"

#include <libopenmpt/libopenmpt.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <ostream>
#include <string_view>
#include <vector>

#include "cp437.h"

namespace trovane {
namespace {

// A title fills a 20-character field whose last place the DOS program never used.
constexpr std::size_t kMaxTitle = 19;
// The widths of the Patterns and Instruments fields.
constexpr int kMaxPatterns = 999;
constexpr int kMaxInstruments = 99999;

// The module library is asked to load only what the facts need. Samples are most of a file's
// bytes and all of its memory once decoded; plug-ins would run foreign code. It must not
// measure every subsong while loading either: that is the costly step, and it must wait until
// the module has been weighed against the limits.
std::map<std::string, std::string> LoadControls() {
  return {
      {"load.skip_samples", "1"},
      {"load.skip_plugins", "1"},
      {"load.skip_subsongs_init", "1"},
  };
}

// The module library finds the play time by stepping through the song row by row, and a small
// file can declare tens of thousands of orders of long patterns. What that will cost is known
// once the patterns are loaded, and counting it costs nothing: every order's rows, each costing
// about as much as four channels, plus one step for each channel of each row. (Pattern loops
// repeat rows beyond this, but the library gives up on a song that loops too often and reports
// it as endless.)
std::uint64_t RowSteps(const openmpt::module& module) {
  constexpr std::uint64_t kStepsPerRow = 4;
  const std::int32_t patterns = module.get_num_patterns();
  std::uint64_t rows = 0;
  const std::int32_t orders = module.get_num_orders();
  for (std::int32_t order = 0; order < orders; ++order) {
    const std::int32_t pattern = module.get_order_pattern(order);
    // Marker entries (skip, end of song) name no pattern.
    if (pattern >= 0 && pattern < patterns) {
      rows += static_cast<std::uint64_t>(std::max(module.get_pattern_num_rows(pattern), 0));
    }
  }
  const auto channels = static_cast<std::uint64_t>(std::max(module.get_num_channels(), 0));
  return rows * (kStepsPerRow + channels);
}

// The ProTracker family keeps its title in the file's first 20 bytes, in the tracker's own code
// page, and the catalogue has always taken it from there: the bytes in front of the first NUL,
// at most 19, as they stand.
bool HasTitleInFirstBytes(std::string_view type) {
  return type == "mod" || type == "stk";
}

std::string TitleFromFirstBytes(std::span<const std::byte> bytes) {
  const auto head = bytes.first(std::min(bytes.size(), kMaxTitle));
  const auto end = std::find(head.begin(), head.end(), std::byte{0});
  return std::string(reinterpret_cast<const char*>(head.data()),
                     static_cast<std::size_t>(end - head.begin()));
}

// Other formats' titles come from the module library in UTF-8, already decoded from the
// format's own character set.
std::string TitleFromLibrary(std::string_view utf8) {
  std::string title = Utf8ToCp437(utf8);
  title.resize(std::min({title.find('\0'), title.size(), kMaxTitle}));
  return title;
}

// A ProTracker module always has 31 sample slots (15 in the oldest ones), and the module library
// counts them all, so every such file would show the same number. The samples a musician put in
// are the slots whose length (a big-endian word 22 bytes into each 30-byte slot, the slots
// starting at byte 20) is not zero.
int SamplesInFirstBytes(std::span<const std::byte> bytes, int slots) {
  int samples = 0;
  for (int slot = 0; slot < slots; ++slot) {
    const std::size_t at = 20 + 30 * static_cast<std::size_t>(slot) + 22;
    if (at + 2 > bytes.size()) break;
    if (bytes[at] != std::byte{0} || bytes[at + 1] != std::byte{0}) ++samples;
  }
  return samples;
}

std::string CountText(std::int64_t count, int most) {
  return std::to_string(std::clamp<std::int64_t>(count, 0, most));
}

// `text` as valid UTF-8: each byte that starts no sequence becomes U+FFFD.
std::string ValidUtf8(std::string_view text) {
  std::string valid;
  valid.reserve(text.size());
  while (!text.empty()) {
    // A NUL ends a text in every format's fields: it is no character of it.
    const std::size_t length = text.front() == '\0' ? 0 : Utf8SequenceLength(text);
    if (length == 0) {
      valid += "\xEF\xBF\xBD";
      text.remove_prefix(1);
    } else {
      valid.append(text.substr(0, length));
      text.remove_prefix(length);
    }
  }
  return valid;
}

// Puts as much of `text` into `out` as `room` bytes hold, made valid UTF-8 and cut where a
// character starts, and takes it from `room`; false when some of it did not fit. Only the
// bytes that can fit are looked at, so a text of megabytes costs no more than a short one.
bool TakeBounded(std::string_view text, std::string& out, std::size_t& room) {
  // A character begun inside the room ends within four bytes of it.
  const bool whole = text.size() <= room + 4;
  std::string valid = ValidUtf8(whole ? text : text.substr(0, room + 4));
  bool fits = whole && valid.size() <= room;
  if (!fits) {
    std::size_t end = std::min(room, valid.size());
    while (end > 0 && (static_cast<unsigned char>(valid[end]) & 0xC0) == 0x80) --end;
    valid.resize(end);
  }
  room -= valid.size();
  out = std::move(valid);
  return fits;
}

// The names one a line, without the empty slots at the end that most formats always have.
std::string NameLines(std::vector<std::string> names) {
  while (!names.empty() && names.back().empty()) names.pop_back();
  std::string lines;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) lines += '\n';
    lines += names[i];
  }
  return lines;
}

// The facts beyond the record's fields. Every text but the bounded ones is a short header field.
void ReadFurtherFacts(openmpt::module& module, const ModuleLimits& limits, ModuleFacts& facts) {
  facts.format_name = ValidUtf8(module.get_metadata("type_long"));
  facts.tracker = ValidUtf8(module.get_metadata("tracker"));
  facts.artist = ValidUtf8(module.get_metadata("artist"));
  facts.full_title = ValidUtf8(module.get_metadata("title"));
  facts.channels = std::max(module.get_num_channels(), 0);
  facts.subsongs = std::max(module.get_num_subsongs(), 0);
  double total = 0;
  bool ends = true;
  for (std::int32_t subsong = 0; subsong < facts.subsongs && ends; ++subsong) {
    module.select_subsong(subsong);
    const double seconds = module.get_duration_seconds();
    ends = std::isfinite(seconds) && seconds >= 0;
    total += seconds;
  }
  if (ends) facts.total_ms = std::llround(total * 1000);
  std::size_t room = limits.max_text_bytes;
  facts.text_cut = !TakeBounded(module.get_metadata("message_raw"), facts.message, room);
  if (!TakeBounded(NameLines(module.get_sample_names()), facts.sample_names, room)) {
    facts.text_cut = true;
  }
  if (!TakeBounded(NameLines(module.get_instrument_names()), facts.instrument_names, room)) {
    facts.text_cut = true;
  }
}

}  // namespace

std::string PlayTimeText(double seconds) {
  constexpr double kMostSeconds = 9999.0 * 3600 + 59 * 60 + 59;
  if (!std::isfinite(seconds) || seconds < 0) return {};
  const double rounded = std::floor(seconds + 0.5);
  if (rounded > kMostSeconds) return {};
  const auto total = static_cast<long long>(rounded);
  const long long hours = total / 3600;
  const long long minutes = total / 60 % 60;
  const long long secs = total % 60;
  char text[32];
  if (hours > 0) {
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", hours, minutes, secs);
  } else {
    std::snprintf(text, sizeof text, "%lld:%02lld", minutes, secs);
  }
  return text;
}

namespace {

std::string_view TextAt(std::span<const std::byte> bytes, std::size_t at) {
  return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())
      .substr(std::min(at, bytes.size()));
}

bool StartsAt(std::span<const std::byte> bytes, std::size_t at, std::string_view magic) {
  return TextAt(bytes, at).substr(0, magic.size()) == magic;
}

// The signatures of the formats whose files name themselves, which the probe turns away once
// the file is cut short of its header.
bool HasFormatSignature(std::span<const std::byte> bytes) {
  return StartsAt(bytes, 0, "Extended Module: ") || StartsAt(bytes, 0, "IMPM") ||
         StartsAt(bytes, 44, "SCRM") || StartsAt(bytes, 0, "MTM");
}

}  // namespace

bool LooksLikeModule(std::span<const std::byte> header, std::uint64_t file_size) {
  if (HasFormatSignature(header)) return true;
  try {
    return openmpt::probe_file_header(openmpt::probe_file_header_flags_default2, header.data(),
                                      header.size(), file_size) !=
           openmpt::probe_file_header_result_failure;
  } catch (...) {
    return false;
  }
}


std::string TitleFromFormatField(std::span<const std::byte> bytes) {
  const auto text = [&](std::size_t at) {
    return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()).substr(
        std::min(at, bytes.size()));
  };
  const auto starts = [&](std::size_t at, std::string_view magic) {
    return text(at).substr(0, magic.size()) == magic;
  };
  // Where each format keeps its title, and how long the field is.
  std::size_t at = 0;
  std::size_t width = kMaxTitle;
  if (starts(0, "Extended Module: ")) {
    at = 17, width = 20;
  } else if (starts(0, "IMPM")) {
    at = 4, width = 26;
  } else if (starts(44, "SCRM")) {
    at = 0, width = 28;
  } else if (starts(0, "MTM")) {
    at = 4, width = 20;
  }
  std::string_view field = text(at).substr(0, std::min(width, kMaxTitle));
  field = field.substr(0, field.find('\0'));
  return std::string(field);
}

ModuleFacts AnalyseModule(std::span<const std::byte> bytes, const ModuleLimits& limits) {
  if (bytes.empty() || bytes.size() > limits.max_bytes) return {};
  // Most files of a collection that are not modules are turned away by the formats' headers
  // alone, some fifty times faster than by building a module that then fails to load.
  if (!LooksLikeModule(bytes, bytes.size()) && !HasFormatSignature(bytes)) return {};
  ModuleFacts damaged;
  damaged.recognised = true;
  damaged.title = TitleFromFormatField(bytes);
  try {
    // The library reports every oddity of a damaged file to the stream it is given; a stream
    // without a buffer drops them, and the terminal belongs to the screen.
    std::ostream silent(nullptr);
    openmpt::module module(bytes.data(), bytes.size(), silent, LoadControls());
    if (RowSteps(module) > limits.max_row_steps) return damaged;

    ModuleFacts facts;
    facts.format = module.get_metadata("type");
    const bool first_bytes = HasTitleInFirstBytes(facts.format);
    facts.title = first_bytes ? TitleFromFirstBytes(bytes)
                              : TitleFromLibrary(module.get_metadata("title"));
    facts.patterns = CountText(module.get_num_patterns(), kMaxPatterns);
    const std::int32_t instruments = module.get_num_instruments();
    const std::int32_t samples = first_bytes
                                     ? SamplesInFirstBytes(bytes, module.get_num_samples())
                                     : module.get_num_samples();
    facts.instruments = CountText(instruments > 0 ? instruments : samples, kMaxInstruments);
    // The default subsong's, before another is chosen.
    facts.play_time = PlayTimeText(module.get_duration_seconds());
    ReadFurtherFacts(module, limits, facts);
    facts.opened = true;
    facts.recognised = true;
    return facts;
  } catch (...) {
    // The library throws for a file it cannot read, and may run out of memory on one it can;
    // either way this file is not a module the catalogue can describe.
    return damaged;
  }
}

}  // namespace trovane
