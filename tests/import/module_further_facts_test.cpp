// What the analysis reads beyond the record's fields: format names, channels, subsongs and
// their whole play time, the whole title, and the module text (message, sample and instrument
// names), bounded and valid UTF-8 whatever the file holds.
#include <cmath>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "import/module_analysis.h"
#include "support/module_writer.h"

namespace trovane {
namespace {

// The byte vector stays alive for the whole call because the span only views its bytes; no
// ModuleLimits argument is passed.
ModuleFacts Analyse(const ModulePlan& plan) {
  const std::vector<std::uint8_t> bytes = WriteModuleBytes(plan);
  return AnalyseModule(std::as_bytes(std::span(bytes)));
}

// Checks that each lead byte is allowed and that the right number of continuation bytes of the
// form 10xxxxxx follow. Leads 0x80 to 0xC1 and from 0xF5 up are refused, and a sequence that runs
// past the end fails, as "\xC3" alone does.
bool IsUtf8(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const auto lead = static_cast<unsigned char>(text[at]);
    // Worked example: 0xE9 is below 0xF0 but not below 0xE0, so it leads a three-byte sequence and
    // needs two continuation bytes after it.
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xC2 ? 0 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : lead < 0xF5 ? 4 : 0;
    if (length == 0 || at + length > text.size()) return false;
    for (std::size_t i = 1; i < length; ++i) {
      if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) return false;
    }
    at += length;
  }
  return true;
}

// Every further case starts from 2 patterns, 6 orders and 3 samples. XM gets 2 instruments and the
// other formats 0; rows, speed and tempo keep ModulePlan's own values.
ModulePlan Plan(ModuleFormat format, std::string title) {
  ModulePlan plan;
  plan.format = format;
  plan.title = std::move(title);
  plan.patterns = 2;
  plan.orders = 6;
  plan.samples = 3;
  plan.instruments = format == ModuleFormat::kXm ? 2 : 0;
  return plan;
}

struct FurtherCase {
  const char* name;
  ModulePlan plan;
  const char* format;
  int channels;  // IT counts the channels its patterns use, and the writer's use one
  int subsongs;
  const char* message;
  const char* sample_names;
  const char* instrument_names;
};

// The XM names one sample and expects "sample 2" for the other, so a sample without a name gets a
// numbered one. The IT message is written with CR and expected with LF.
std::vector<FurtherCase> FurtherCases() {
  using F = ModuleFormat;
  FurtherCase xm{"xm", Plan(F::kXm, "pingus: level (snow)"), "xm", 4, 1, "",
                 "greetings to all\nsample 2", "lead\nbass"};
  xm.plan.sample_names = {"greetings to all"};
  xm.plan.instrument_names = {"lead", "bass"};
  FurtherCase it{"it_message", Plan(F::kIt, "pingus - level (snow)"), "it", 1, 1,
                 "made in the snow\nfor you", "sample 1\nsample 2\nsample 3", ""};
  it.plan.message = "made in the snow\rfor you";
  FurtherCase s3m{"s3m_subsongs", Plan(F::kS3m, "three songs"), "s3m", 4, 3, "",
                  "sample 1\nsample 2\nsample 3", ""};
  s3m.plan.subsongs = 3;
  FurtherCase it_songs{"it_256_subsongs", Plan(F::kIt, "many"), "it", 1, 256, "",
                       "sample 1\nsample 2\nsample 3", ""};
  // 256 orders are enough for 256 subsongs.
  it_songs.plan.orders = 256;
  it_songs.plan.subsongs = 256;
  return {xm, it, s3m, it_songs};
}

class FurtherFacts : public ::testing::TestWithParam<FurtherCase> {};

// full_title is compared with the whole plan title. For the 20-character XM and 21-character IT
// titles, the 19-character record title would cut it.
TEST_P(FurtherFacts, AreReadWholeBesideTheRecordFields) {
  const FurtherCase& c = GetParam();
  const ModuleFacts facts = Analyse(c.plan);
  ASSERT_TRUE(facts.opened);
  EXPECT_EQ(facts.format, c.format);
  EXPECT_FALSE(facts.format_name.empty());
  EXPECT_EQ(facts.full_title, c.plan.title);
  EXPECT_EQ(facts.channels, c.channels);
  EXPECT_EQ(facts.subsongs, c.subsongs);
  ASSERT_TRUE(facts.total_ms.has_value());
  // The whole play time must be within 2 ms of the writer's own figure in milliseconds, which
  // allows for rounding.
  EXPECT_NEAR(static_cast<double>(*facts.total_ms), ModulePlaySeconds(c.plan) * 1000, 2);
  // The record's play time stays the first (default) subsong's.
  EXPECT_EQ(facts.play_time, PlayTimeText(ModuleFirstSubsongSeconds(c.plan)));
  EXPECT_EQ(facts.message, c.message);
  EXPECT_EQ(facts.sample_names, c.sample_names);
  EXPECT_EQ(facts.instrument_names, c.instrument_names);
  EXPECT_FALSE(facts.text_cut);
}

// Each instance is named after its case, so a failure reads, for example,
// Modules/FurtherFacts.AreReadWholeBesideTheRecordFields/xm.
INSTANTIATE_TEST_SUITE_P(Modules, FurtherFacts, ::testing::ValuesIn(FurtherCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ModuleText, ALongMessageIsCutToTheBoundAtACharacterAndSaysSo) {
  ModulePlan plan = Plan(ModuleFormat::kIt, "long");
  // The longest message the format holds, of two-byte characters once decoded (0xE9 is a
  // letter with an accent in the tracker's code page), so a cut could split one.
  plan.message = std::string(0xFFFF, '\xE9');
  const ModuleFacts facts = Analyse(plan);
  ASSERT_TRUE(facts.opened);
  // 0xFFFF bytes that become two UTF-8 bytes each come to about 128 KiB, far over the 8192-byte
  // bound. The message fills the bound alone, and the cut must not split a character.
  EXPECT_TRUE(facts.text_cut);
  EXPECT_LE(facts.message.size() + facts.sample_names.size() + facts.instrument_names.size(),
            8192u);
  EXPECT_GT(facts.message.size(), 8000u);
  EXPECT_TRUE(IsUtf8(facts.message));
  EXPECT_TRUE(facts.sample_names.empty()) << "the message took all the room";
}

// With a 110-byte bound, the 100-byte message fits and 10 bytes remain: "sample 1", its newline
// and one "s". So names are cut at a byte, with text_cut set.
TEST(ModuleText, TheBoundHoldsForEveryTextTogether) {
  ModulePlan plan = Plan(ModuleFormat::kIt, "bound");
  plan.message = std::string(100, 'm');
  ModuleLimits limits;
  limits.max_text_bytes = 110;
  const std::vector<std::uint8_t> bytes = WriteModuleBytes(plan);
  const ModuleFacts facts = AnalyseModule(std::as_bytes(std::span(bytes)), limits);
  EXPECT_EQ(facts.message, std::string(100, 'm'));
  EXPECT_EQ(facts.sample_names, "sample 1\ns");
  EXPECT_TRUE(facts.text_cut);
}

// Escape sequences, bell and other control bytes, bytes that are not UTF-8 and an encoded
// surrogate must come out as valid UTF-8 with no NUL, and the names must not disappear.
TEST(ModuleText, NamesOfControlBytesOrNoUtf8AreKeptAsValidUtf8) {
  ModulePlan plan = Plan(ModuleFormat::kXm, "hostile");
  plan.sample_names = {"\x1b[2J\x07\x01\x02\x1b]0;x\x07", "\xff\xfe\x80\xc0\xaf"};
  plan.instrument_names = {std::string(22, '\x1b'), "\xed\xa0\x80"};
  const ModuleFacts facts = Analyse(plan);
  ASSERT_TRUE(facts.opened);
  EXPECT_TRUE(IsUtf8(facts.sample_names));
  EXPECT_TRUE(IsUtf8(facts.instrument_names));
  EXPECT_FALSE(facts.sample_names.empty());
  EXPECT_EQ(facts.sample_names.find('\0'), std::string::npos);
}

}  // namespace
}  // namespace trovane
