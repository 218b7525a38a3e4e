#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

// What the import learns from inside a module file: its format, its own title, its pattern and
// instrument counts and how long it plays, and what else it tells of itself (tracker, artist,
// channels, subsongs, message, sample and instrument names). A pure function of the file's bytes, so that import
// workers can call it side by side on files they have read, and a fuzzer can drive it.
namespace trovane {

struct ModuleFacts {
  bool opened = false;      // false: the module library could not read it; nothing below is set
  // The module library's probe knows the header as a module format's, opened or not. A file it
  // knows but cannot open is a damaged module; its title is then its format's own title field.
  bool recognised = false;
  std::string format;       // the module library's short name of the format: "mod", "xm", "it"…
  std::string title;        // code page 437, at most 19 bytes, no NUL
  std::string patterns;     // the pattern count in decimal, "0" to "999"
  std::string instruments;  // the instrument count, or the sample count where there are none
  std::string play_time;    // "m:ss" or "h:mm:ss"; empty when the module never ends

  // Beyond the record's fields, whole, in UTF-8 as the module library gives them.
  std::string format_name;  // "FastTracker 2", "Impulse Tracker"…
  std::string tracker;      // what made the file, when it tells
  std::string artist;
  std::string full_title;
  int channels = 0;
  int subsongs = 0;
  // All subsongs' play time in milliseconds; none when one of them never ends.
  std::optional<std::int64_t> total_ms;
  // The song message, then the sample names and the instrument names one a line (trailing
  // empty names left out): at most ModuleLimits::max_text_bytes in all, each valid UTF-8 (a
  // byte that is not becomes U+FFFD), filled in that order; text_cut when more was there.
  std::string message;
  std::string sample_names;
  std::string instrument_names;
  bool text_cut = false;
};

// What one analysis may cost. With the defaults, the worst files of the common formats take
// about a second and 100 MB beyond their own bytes on one core (the module library then holds
// 240 patterns of 1024 rows and 64 channels); a real module takes well under a millisecond.
struct ModuleLimits {
  // A larger file is not opened. Its bytes are all in memory while the module library reads
  // them, once for every worker.
  std::size_t max_bytes = std::size_t{128} << 20;
  // The play time is found by stepping through every row of every order on every channel; a
  // module that would take more steps than this (about half a second) is reported as not
  // opened. A row counts as four steps plus one for each channel.
  std::uint64_t max_row_steps = std::uint64_t{1} << 25;
  // Module text kept (message, sample and instrument names together): a file may hold
  // megabytes of it, a catalogue line needs a few hundred bytes.
  std::size_t max_text_bytes = 8192;
};

// The facts of the module whose whole file is `bytes`. Never throws and never writes to the
// terminal: anything the module library cannot read, or that would cost more than `limits`
// allow, gives opened = false, and the caller keeps its rules for plain files.
ModuleFacts AnalyseModule(std::span<const std::byte> bytes, const ModuleLimits& limits = {});

// Whether the module library's probe knows `header`, the first bytes of a file of `file_size`
// bytes, as a module format's: for a file too large to analyse whole.
bool LooksLikeModule(std::span<const std::byte> header, std::uint64_t file_size);

// The title a damaged module gives in its format's own title field (XM, IT, S3M, MTM), cut at
// its first NUL and to 19 bytes; for any other format, its first bytes up to a NUL, as a MOD's.
std::string TitleFromFormatField(std::span<const std::byte> bytes);

// A play time in whole seconds, rounded to the nearest: "0:07", "12:34", "1:02:03". Empty for a
// time that is not finite, negative, or past 9999 hours (it would not fit its field).
std::string PlayTimeText(double seconds);

}  // namespace trovane
