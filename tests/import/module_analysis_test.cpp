#include "import/module_analysis.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <limits>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/module_writer.h"
#include "support/terminal_output.h"
#include "support/temp_catalogue.h"

namespace trovane {
namespace {

ModuleFacts Analyse(const std::vector<std::uint8_t>& bytes, const ModuleLimits& limits = {}) {
  return AnalyseModule(std::as_bytes(std::span(bytes)), limits);
}

ModulePlan Plan(ModuleFormat format, std::string title, int patterns, int orders, int rows,
                int samples, int instruments, int speed, int tempo) {
  ModulePlan plan;
  plan.format = format;
  plan.title = std::move(title);
  plan.patterns = patterns;
  plan.orders = orders;
  plan.rows = rows;
  plan.samples = samples;
  plan.instruments = instruments;
  plan.speed = speed;
  plan.tempo = tempo;
  return plan;
}

struct ModuleCase {
  const char* name;
  ModulePlan plan;
  const char* title;
  const char* patterns;
  const char* instruments;
  const char* play_time;
};

// Play times are worked out by hand from orders × rows × speed × 2.5 / tempo seconds, and the
// parameters keep every time well away from a half second, where rounding could go either way.
std::vector<ModuleCase> ModuleCases() {
  using F = ModuleFormat;
  return {
      // 5 × 64 × 6 × 2.5 / 125 = 38.4 s
      {"mod", Plan(F::kMod, "Spacedust", 3, 5, 64, 4, 0, 6, 125), "Spacedust", "3", "4", "0:38"},
      // The title field is full: its 20th character is not part of the title.
      {"mod_full_title", Plan(F::kMod, "ABCDEFGHIJKLMNOPQRST", 1, 1, 64, 31, 0, 3, 150),
       "ABCDEFGHIJKLMNOPQRS", "1", "31", "0:03"},
      // A MOD title is the field's bytes as they stand, code page 437 and control codes too.
      {"mod_raw_title", Plan(F::kMod, "Caf\x82 \xDB\x01 end", 8, 40, 64, 1, 0, 6, 125),
       "Caf\x82 \xDB\x01 end", "8", "1", "5:07"},
      // No title, no samples; 128 × 64 × 31 × 2.5 / 32 = 19840 s, past an hour.
      {"mod_empty", Plan(F::kMod, "", 1, 128, 64, 0, 0, 31, 32), "", "1", "0", "5:30:40"},
      // 6 × 48 × 5 × 2.5 / 140 = 25.71 s
      {"xm", Plan(F::kXm, "Frozen Lake", 4, 6, 48, 0, 5, 5, 140), "Frozen Lake", "4", "5",
       "0:26"},
      // 100 × 200 × 6 × 2.5 / 125 = 2400 s
      {"xm_long", Plan(F::kXm, "Twenty characters!!!", 2, 100, 200, 0, 1, 6, 125),
       "Twenty characters!!", "2", "1", "40:00"},
      // A title beyond ASCII comes back as its code page 437 bytes. 64 × 2.5 / 255 = 0.63 s
      {"xm_accent", Plan(F::kXm, "Caf\x82", 1, 1, 64, 0, 128, 1, 255), "Caf\x82", "1", "128",
       "0:01"},
      // 3 × 64 × 4 × 2.5 / 100 = 19.2 s; S3M titles have 28 characters.
      {"s3m", Plan(F::kS3m, "A title of twenty-eight chars", 2, 3, 64, 6, 0, 4, 100),
       "A title of twenty-e", "2", "6", "0:19"},
      // 100 × 64 × 6 × 2.5 / 125 = 768 s
      {"s3m_no_samples", Plan(F::kS3m, "Lagoon \x82", 10, 100, 64, 0, 0, 6, 125), "Lagoon \x82",
       "10", "0", "12:48"},
      // Instrument mode counts instruments, not samples. 4 × 128 × 3 × 2.5 / 180 = 21.33 s
      {"it", Plan(F::kIt, "Impulse", 2, 4, 128, 3, 7, 3, 180), "Impulse", "2", "7", "0:21"},
      // Sample mode counts samples. 32 × 2.5 / 255 = 0.31 s
      {"it_sample_mode", Plan(F::kIt, "Sample mode", 1, 1, 32, 9, 0, 1, 255), "Sample mode", "1",
       "9", "0:00"},
      // 60 × 200 × 8 × 2.5 / 97 = 2474.2 s; IT titles have 26 characters.
      {"it_long", Plan(F::kIt, "Twenty-six characters long", 5, 60, 200, 1, 0, 8, 97),
       "Twenty-six characte", "5", "1", "41:14"},
  };
}

TEST(ModuleAnalysisTest, GeneratedModulesGiveTheirFacts) {
  for (const ModuleCase& c : ModuleCases()) {
    SCOPED_TRACE(c.name);
    const ModuleFacts facts = Analyse(WriteModuleBytes(c.plan));
    ASSERT_TRUE(facts.opened);
    EXPECT_EQ(facts.format, ModuleFormatName(c.plan.format));
    EXPECT_EQ(facts.title, c.title);
    EXPECT_EQ(facts.patterns, c.patterns);
    EXPECT_EQ(facts.instruments, c.instruments);
    EXPECT_EQ(facts.instruments, std::to_string(ModuleInstrumentCount(c.plan)));
    EXPECT_EQ(facts.play_time, c.play_time);
    EXPECT_EQ(facts.play_time, PlayTimeText(ModulePlaySeconds(c.plan)));
  }
}

TEST(ModuleAnalysisTest, SampleDataDoesNotChangeTheFacts) {
  for (const ModuleCase& c : ModuleCases()) {
    SCOPED_TRACE(c.name);
    ModulePlan padded = c.plan;
    padded.sample_bytes = 100 * 1024;
    const std::vector<std::uint8_t> bytes = WriteModuleBytes(padded);
    if (ModuleInstrumentCount(c.plan) > 0) {
      EXPECT_GT(bytes.size(), padded.sample_bytes);
    }
    const ModuleFacts facts = Analyse(bytes);
    ASSERT_TRUE(facts.opened);
    EXPECT_EQ(facts.title, c.title);
    EXPECT_EQ(facts.instruments, c.instruments);
    EXPECT_EQ(facts.play_time, c.play_time);
  }
}

// The facts come from what the file holds, whatever it is called: an XM named like a MOD has
// the XM's own title, not the first bytes of its signature.
TEST(ModuleAnalysisTest, AnXmNamedLikeAModIsReadAsAnXm) {
  const TempDir dir;
  const std::string path = dir.File("FROZEN.MOD");
  WriteModuleFile(path, Plan(ModuleFormat::kXm, "Frozen Lake", 4, 6, 48, 0, 5, 5, 140));
  std::ifstream in(path, std::ios::binary);
  const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};

  const ModuleFacts facts = Analyse(bytes);
  ASSERT_TRUE(facts.opened);
  EXPECT_EQ(facts.format, "xm");
  EXPECT_EQ(facts.title, "Frozen Lake");
  EXPECT_EQ(facts.instruments, "5");
}

TEST(ModuleAnalysisTest, BytesThatAreNoModuleDoNotOpen) {
  EXPECT_FALSE(Analyse({}).opened);
  const std::string text = "Just a text file, not music.\n";
  EXPECT_FALSE(Analyse({text.begin(), text.end()}).opened);
  EXPECT_FALSE(Analyse(std::vector<std::uint8_t>(4096, 0)).opened);
}

bool AllDigits(const std::string& text) {
  if (text.empty()) return false;
  for (const char c : text) {
    if (std::isdigit(static_cast<unsigned char>(c)) == 0) return false;
  }
  return true;
}

// "m:ss" or "h:mm:ss", or nothing for a song without an end.
bool IsPlayTime(const std::string& text) {
  if (text.empty()) return true;
  const auto colon = text.find(':');
  if (colon == std::string::npos || colon == 0 || !AllDigits(text.substr(0, colon))) return false;
  std::string rest = text.substr(colon + 1);
  if (rest.size() == 5 && rest[2] == ':') {
    if (!AllDigits(rest.substr(0, 2)) || rest[0] > '5') return false;
    rest = rest.substr(3);
  }
  return rest.size() == 2 && AllDigits(rest) && rest[0] <= '5';
}

void ExpectSane(const ModuleFacts& facts) {
  if (!facts.opened) {
    EXPECT_EQ(facts.format, "");
    // A damaged module's title field, when its format is known: no more than any title.
    if (!facts.recognised) {
      EXPECT_EQ(facts.title, "");
    }
    EXPECT_LE(facts.title.size(), 19u);
    EXPECT_EQ(facts.title.find('\0'), std::string::npos);
    EXPECT_EQ(facts.patterns, "");
    EXPECT_EQ(facts.instruments, "");
    EXPECT_EQ(facts.play_time, "");
    return;
  }
  EXPECT_FALSE(facts.format.empty());
  EXPECT_LE(facts.title.size(), 19u);
  EXPECT_EQ(facts.title.find('\0'), std::string::npos);
  EXPECT_TRUE(AllDigits(facts.patterns) && facts.patterns.size() <= 3) << facts.patterns;
  EXPECT_TRUE(AllDigits(facts.instruments) && facts.instruments.size() <= 5) << facts.instruments;
  EXPECT_TRUE(IsPlayTime(facts.play_time)) << facts.play_time;
}

constexpr ModuleDamage kDamages[] = {ModuleDamage::kTruncatedHeader, ModuleDamage::kTruncatedBody,
                                     ModuleDamage::kWrongMagic, ModuleDamage::kHugeCounts,
                                     ModuleDamage::kHugeLengths};

TEST(ModuleAnalysisTest, BrokenModulesDoNotOpenOrGiveSaneFacts) {
  for (const ModuleCase& c : ModuleCases()) {
    for (const ModuleDamage damage : kDamages) {
      SCOPED_TRACE(std::string(c.name) + " " + std::string(ModuleDamageName(damage)));
      ExpectSane(Analyse(WriteDamagedModule(c.plan, damage)));
    }
  }
}

// Without its signature a file is no XM, S3M or IT at all (a MOD without one may still be read
// as one of the oldest, signature-less kind).
TEST(ModuleAnalysisTest, AWrongSignatureDoesNotOpen) {
  for (const ModuleCase& c : ModuleCases()) {
    if (c.plan.format == ModuleFormat::kMod) continue;
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(Analyse(WriteDamagedModule(c.plan, ModuleDamage::kWrongMagic)).opened);
  }
}

TEST(ModuleAnalysisTest, AFileLargerThanTheLimitDoesNotOpen) {
  const std::vector<std::uint8_t> bytes =
      WriteModuleBytes(Plan(ModuleFormat::kMod, "Spacedust", 3, 5, 64, 4, 0, 6, 125));
  ModuleLimits limits;
  limits.max_bytes = bytes.size();
  EXPECT_TRUE(Analyse(bytes, limits).opened);
  limits.max_bytes = bytes.size() - 1;
  EXPECT_FALSE(Analyse(bytes, limits).opened);
}

TEST(ModuleAnalysisTest, ASongThatTakesTooManyStepsToMeasureDoesNotOpen) {
  // 5 orders of 64 rows, each row 4 steps and 4 channels: 2560 steps.
  const std::vector<std::uint8_t> bytes =
      WriteModuleBytes(Plan(ModuleFormat::kMod, "Spacedust", 3, 5, 64, 4, 0, 6, 125));
  ModuleLimits limits;
  limits.max_row_steps = 2560;
  EXPECT_TRUE(Analyse(bytes, limits).opened);
  limits.max_row_steps = 2559;
  EXPECT_FALSE(Analyse(bytes, limits).opened);
}

// A file of some 60 KB that declares 400 hours of music: measuring it would take the module
// library far longer than any real module needs.
TEST(ModuleAnalysisTest, AnEndlessOrderListDoesNotOpenWithTheDefaultLimits) {
  const ModulePlan plan = Plan(ModuleFormat::kIt, "Forever", 1, 60000, 200, 1, 0, 6, 125);
  ASSERT_EQ(PlayTimeText(ModulePlaySeconds(plan)), "400:00:00");
  EXPECT_FALSE(Analyse(WriteModuleBytes(plan)).opened);
}

// More patterns than Impulse Tracker allowed: the module library reads the first 240 and says
// so in its log.
ModulePlan TooManyPatterns() {
  return Plan(ModuleFormat::kIt, "Overgrown", 300, 256, 64, 1, 0, 6, 125);
}

TEST(ModuleAnalysisTest, AModuleWithMorePatternsThanTheLibraryReadsGivesWhatItRead) {
  const ModuleFacts facts = Analyse(WriteModuleBytes(TooManyPatterns()));
  ASSERT_TRUE(facts.opened);
  EXPECT_EQ(facts.title, "Overgrown");
  EXPECT_EQ(facts.patterns, "240");
  ExpectSane(facts);
}

// The module library complains about damaged and odd files; none of it may reach the terminal,
// where it would land in the middle of the screen.
TEST(ModuleAnalysisTest, NothingIsWrittenToTheTerminal) {
  const TempDir dir;
  const std::string written = WrittenToTheTerminal(dir.File("stderr"), [] {
    Analyse(WriteModuleBytes(TooManyPatterns()));
    for (const ModuleCase& c : ModuleCases()) {
      Analyse(WriteModuleBytes(c.plan));
      for (const ModuleDamage damage : kDamages)
        Analyse(WriteDamagedModule(c.plan, damage));
    }
  });
  EXPECT_EQ(written, "");
}

// Import workers analyse files side by side.
TEST(ModuleAnalysisTest, ThreadsAnalysingAtOnceGetTheSameFacts) {
  const std::vector<ModuleCase> cases = ModuleCases();
  std::vector<std::vector<std::uint8_t>> files;
  std::vector<ModuleFacts> expected;
  for (const ModuleCase& c : cases) {
    files.push_back(WriteModuleBytes(c.plan));
    expected.push_back(Analyse(files.back()));
  }
  constexpr int kThreads = 4;
  std::vector<int> mismatches(kThreads, 0);
  {
    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        for (int round = 0; round < 20; ++round) {
          for (std::size_t i = 0; i < files.size(); ++i) {
            const std::size_t k = (i + static_cast<std::size_t>(t)) % files.size();
            const ModuleFacts facts = Analyse(files[k]);
            if (facts.title != expected[k].title || facts.play_time != expected[k].play_time ||
                facts.patterns != expected[k].patterns ||
                facts.instruments != expected[k].instruments) {
              ++mismatches[static_cast<std::size_t>(t)];
            }
          }
        }
      });
    }
  }
  for (int t = 0; t < kThreads; ++t)
    EXPECT_EQ(mismatches[static_cast<std::size_t>(t)], 0) << "thread " << t;
}

TEST(ModuleAnalysisTest, PlayTimeText) {
  const struct {
    double seconds;
    const char* text;
  } cases[] = {
      {0, "0:00"},
      {0.49, "0:00"},
      {0.5, "0:01"},
      {7.2, "0:07"},
      {59.5, "1:00"},
      {754, "12:34"},
      {3599.4, "59:59"},
      {3599.5, "1:00:00"},
      {3723, "1:02:03"},
      {36000, "10:00:00"},
      {9999.0 * 3600 + 59 * 60 + 59, "9999:59:59"},
      {9999.0 * 3600 + 59 * 60 + 59.6, ""},  // would not fit the field
      {-1, ""},
      {std::numeric_limits<double>::infinity(), ""},
      {std::numeric_limits<double>::quiet_NaN(), ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PlayTimeText(c.seconds), c.text) << c.seconds;
  }
}

}  // namespace
}  // namespace trovane
