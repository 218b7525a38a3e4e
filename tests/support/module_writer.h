#pragma once

// Builds small, valid module files of the four common formats, written from the formats' own
// layouts, so that every fact the import reads from them (title, pattern count, instrument or
// sample count, play time) is known before the file exists. Broken variants of them are made
// here too. Nothing here reads a module: the tests check the files through the import's own
// analysis.
#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace trovane {

enum class ModuleFormat {
  kMod,  // ProTracker, "M.K.", 4 channels, 31 sample slots
  kXm,   // FastTracker II, 4 channels, every instrument with one sample
  kS3m,  // Scream Tracker 3, 4 channels
  kIt,   // Impulse Tracker 2.14, instrument mode when it has instruments, else sample mode
};

std::string_view ModuleFormatName(ModuleFormat format);  // "mod", "xm", "s3m", "it"

struct ModulePlan {
  ModuleFormat format = ModuleFormat::kMod;
  std::string title;  // bytes written into the title field, cut to the field's width
  int patterns = 2;   // stored patterns: MOD at most 64, XM 256, S3M 255, IT 65535
  // Entries of the order list: MOD at most 128, XM 256, S3M and IT 65534 (far more than the
  // trackers allowed, as a broken file may declare). Entry i plays pattern i % patterns.
  int orders = 2;
  int rows = 64;      // rows of every pattern: 64 in MOD and S3M, 32 to 200 in XM and IT
  int samples = 3;    // samples with data: MOD at most 31; XM has one for each instrument
  int instruments = 0;  // XM: 1 to 128; IT: 0 (sample mode) to 99; MOD and S3M have none
  int speed = 6;        // ticks per row, 1 to 31
  int tempo = 125;      // beats per minute, 32 to 255
  std::size_t sample_bytes = 0;  // extra sample data spread over the samples, to size a file
  // Names written in place of "sample N" and "instrument N" for the first samples and
  // instruments, as bytes, cut to the field's width (MOD and XM 22, S3M and IT 26 or 28).
  std::vector<std::string> sample_names;
  std::vector<std::string> instrument_names;
  // IT only: the song message, bytes as they stand (the format ends its lines with CR).
  std::string message;
  // S3M and IT only: the orders are split into this many runs, each ended by the "---" entry
  // that ends a song; the module library takes each run as a subsong of its own. At most
  // `orders`, the runs as even as the orders allow, the first ones longer.
  int subsongs = 1;
};

// Module `i` of a set shaped like real ones, drawn from `random`: a quarter of each format (by
// `i`), a few dozen patterns and orders, a dozen or more samples or instruments, and sample
// data making up most of the 50 to 500 KB. The title is left to the caller.
ModulePlan RealisticModulePlan(int i, std::mt19937& random);

// The bytes of a module file as `plan` describes it. Throws std::invalid_argument for a plan
// the format cannot hold.
std::vector<std::uint8_t> WriteModuleBytes(const ModulePlan& plan);

// The same, written to `path`.
void WriteModuleFile(const std::string& path, const ModulePlan& plan);

// How long the module plays: every order entry plays all rows of its pattern at one speed and
// tempo, and a tick lasts 2.5 / tempo seconds. All its subsongs together.
double ModulePlaySeconds(const ModulePlan& plan);

// How long its first subsong plays, which the module library takes as the default one.
double ModuleFirstSubsongSeconds(const ModulePlan& plan);

// The instruments the file declares when it has any, else its samples: XM and IT in
// instrument mode count instruments; MOD counts its sample slots that hold data.
int ModuleInstrumentCount(const ModulePlan& plan);

enum class ModuleDamage {
  kTruncatedHeader,  // cut inside the header
  kTruncatedBody,    // cut half-way through the patterns and sample data
  kWrongMagic,       // the format's signature changed by one letter
  kHugeCounts,       // the header declares the most orders, patterns and instruments it can
  kHugeLengths,      // every pattern and sample declares the longest length it can
};

// A broken copy of the module `plan` describes.
std::vector<std::uint8_t> WriteDamagedModule(const ModulePlan& plan, ModuleDamage damage);

std::string_view ModuleDamageName(ModuleDamage damage);

}  // namespace trovane
