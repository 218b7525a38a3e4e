/*
 * Tests the export rows. AppendExportHeader writes the CSV header line and nothing for JSON.
 * AppendExportRecord writes one CSV line ending in \r\n or one JSON object ending in \n. The
 * record's text fields are shown as their code page 437 glyphs in UTF-8. The path and the module's
 * own texts go through ExportText, which keeps valid UTF-8, writes control and invalid bytes as
 * \xNN and doubles backslashes. Facts about the module follow the path, and each is empty or null
 * when absent.
 */
#include "reports/export_format.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace trovane {
namespace {

// Fields are chosen to need CSV quoting, JSON escaping and glyph mapping; Notes is empty and
// Quality is negative.
TrackRecord SampleRecord() {
  TrackRecord record{};
  record.FileName.Set("SONG.MOD");
  record.FileSize = 123456;
  record.FileDate.Set("05-17-1993");
  record.FileTime.Set("14:05:08");
  record.TrackTitle.Set("Say \"hi\", \x01 \x84");  // a quote, a comma, ☺ and ä
  record.Patterns.Set("12");
  record.Instruments.Set("31");
  record.PlayTime.Set("3:05");
  record.Source.Set("back\\slash");
  record.Notes.Set("");
  record.Quality = -3;
  return record;
}

// The title and path are quoted because of their commas and quotes, and their quotes are doubled.
// Source's backslash stays single because record fields skip the path rule. The path's \n was
// already \x0a before quoting. FullName is the path's last component. The thirteen empty fields
// are the absent module facts.
TEST(ExportFormat, CsvHasAHeaderAndQuotesOnlyWhatNeedsIt) {
  std::string out;
  AppendExportHeader(out, ExportFormat::kCsv);
  AppendExportRecord(out, ExportFormat::kCsv, SampleRecord(), std::string("/m/a,b\n\"c\".mod"));
  EXPECT_EQ(out,
            "FileName,FileSize,FileDate,FileTime,TrackTitle,Patterns,Instruments,PlayTime,Source,"
            "Notes,Quality,Path,FullName,Format,FormatName,Tracker,Artist,Channels,Subsongs,"
            "TotalPlayTime,FullTitle,Message,SampleNames,InstrumentNames,ModuleTextCut\r\n"
            "SONG.MOD,123456,05-17-1993,14:05:08,\"Say \"\"hi\"\", \u263A \u00E4\",12,31,3:05,"
            "back\\slash,,-3,\"/m/a,b\\x0a\"\"c\"\".mod\",\"a,b\\x0a\"\"c\"\".mod\""
            ",,,,,,,,,,,,\r\n");
}

// Only FileSize and Quality are JSON numbers; Patterns and the other digit strings stay strings.
// An absent path and absent facts are null, not empty.
TEST(ExportFormat, JsonIsOneObjectPerLineWithNumbersAsNumbers) {
  std::string out;
  AppendExportHeader(out, ExportFormat::kJson);
  EXPECT_EQ(out, "");
  AppendExportRecord(out, ExportFormat::kJson, SampleRecord(), std::nullopt);
  EXPECT_EQ(out,
            "{\"FileName\":\"SONG.MOD\",\"FileSize\":123456,\"FileDate\":\"05-17-1993\","
            "\"FileTime\":\"14:05:08\",\"TrackTitle\":\"Say \\\"hi\\\", \u263A \u00E4\","
            "\"Patterns\":\"12\",\"Instruments\":\"31\",\"PlayTime\":\"3:05\","
            "\"Source\":\"back\\\\slash\",\"Notes\":\"\",\"Quality\":-3,\"Path\":null,"
            "\"FullName\":null,\"Format\":null,\"FormatName\":null,\"Tracker\":null,"
            "\"Artist\":null,\"Channels\":null,\"Subsongs\":null,\"TotalPlayTime\":null,"
            "\"FullTitle\":null,\"Message\":null,\"SampleNames\":null,"
            "\"InstrumentNames\":null,\"ModuleTextCut\":null}\n");
}

// An all-zero record gives empty texts and 0 for both numbers: 25 columns, 24 commas.
TEST(ExportFormat, ANeverWrittenRecordExportsAsEmptyTexts) {
  std::string out;
  AppendExportRecord(out, ExportFormat::kCsv, TrackRecord{}, std::nullopt);
  EXPECT_EQ(out, ",0,,,,,,,,,0,,,,,,,,,,,,,,\r\n");
}

// A valid UTF-8 sequence passes whole. Any other byte, and each byte of a C0 or C1 control or DEL,
// becomes a lowercase \xNN. A backslash is doubled, so a literal "\x1b" text never reads back as
// an escaped byte.
TEST(ExportFormat, PathBytesReadBackExactly) {
  struct Case {
    std::string path;
    std::string text;
  };
  const Case cases[] = {
      {"/plain/dir/song.xm", "/plain/dir/song.xm"},
      {"/m\xC3\xBCsik/\xE2\x99\xAB.it", "/m\xC3\xBCsik/\xE2\x99\xAB.it"},  // valid UTF-8
      {"/latin1/m\xFCsik.mod", "/latin1/m\\xfcsik.mod"},                 // not UTF-8
      {"/a\\b", "/a\\\\b"},                                              // a backslash
      {"/cut\xE2\x99", "/cut\\xe2\\x99"},                                // a cut sequence
      {"/over\xC0\xAF", "/over\\xc0\\xaf"},                              // an overlong '/'
      {"/sur\xED\xA0\x80", "/sur\\xed\\xa0\\x80"},                       // a surrogate
      // Control characters, each byte of them: a window title, a colour, a line end, DEL,
      // U+009B (the one-character CSI) and U+0085, beside a backslash and a real \x.
      {"/\x1b]0;t\x07.mod", "/\\x1b]0;t\\x07.mod"},
      {"/\x1b[31mred\n", "/\\x1b[31mred\\x0a"},
      {"/del\x7F\t", "/del\\x7f\\x09"},
      {"/\xC2\x9B"
       "2J\xC2\x85",
       "/\\xc2\\x9b2J\\xc2\\x85"},
      {"/\\x1b\xC2\xA0", "/\\\\x1b\xC2\xA0"},  // no control: a no-break space stays
  };
  for (const Case& c : cases) EXPECT_EQ(ExportText(c.path), c.text) << c.path;
}

// The path is escaped once by ExportText. JSON then doubles each of those backslashes, while CSV
// needs no quotes because the escaped path has no comma or quote.
TEST(ExportFormat, ControlCharactersInPathsAreWrittenByTheirBytesInCsvAndJson) {
  const std::string path = "/a\tb\x1b[2J\xC2\x9B\n";
  std::string csv;
  AppendExportRecord(csv, ExportFormat::kCsv, TrackRecord{}, path);
  EXPECT_EQ(csv, ",0,,,,,,,,,0,/a\\x09b\\x1b[2J\\xc2\\x9b\\x0a,a\\x09b\\x1b[2J\\xc2\\x9b\\x0a"
                 ",,,,,,,,,,,,\r\n");
  std::string json;
  AppendExportRecord(json, ExportFormat::kJson, TrackRecord{}, path);
  EXPECT_NE(json.find("\"Path\":\"/a\\\\x09b\\\\x1b[2J\\\\xc2\\\\x9b\\\\x0a\","), std::string::npos)
      << json;
}

// The module's own texts are hostile input: they go through the path rule, so a line feed
// between two names, an escape sequence and a byte that is not UTF-8 each read back exactly
// and none reaches a terminal.
TEST(ExportFormat, ModuleFactsFollowThePathWithTextsByThePathRule) {
  RecordFacts facts;
  facts.format = "xm";
  facts.format_name = "FastTracker 2";
  // The path rule doubles this backslash in CSV; JSON doubles it again, giving four.
  facts.tracker = "Milky\\Tracker";
  // The comma and quotes make CSV quote the field; the lone 0xFF is not UTF-8 and becomes \xff.
  facts.artist = "Ren\xC3\xA9, \"the\" \xFF";
  facts.channels = 8;
  facts.subsongs = 2;
  // 185499 ms is written as 185 whole seconds.
  facts.total_ms = 185499;
  facts.full_title = "\x1b]0;owned\x07Title";
  facts.message = "line one\r\nline\ttwo\xC2\x9b" "2J";
  facts.sample_names = "kick\nsnare\x7f";
  // An empty text is "" in JSON, unlike the null of an absent fact.
  facts.instrument_names = "";
  facts.text_cut = true;
  const std::string path = "/m/Ren\xC3\xA9/song.xm";

  std::string csv;
  AppendExportRecord(csv, ExportFormat::kCsv, TrackRecord{}, path, facts);
  EXPECT_EQ(csv,
            ",0,,,,,,,,,0,/m/Ren\xC3\xA9/song.xm,song.xm,xm,FastTracker 2,Milky\\\\Tracker,"
            "\"Ren\xC3\xA9, \"\"the\"\" \\xff\",8,2,185,\\x1b]0;owned\\x07Title,"
            "line one\\x0d\\x0aline\\x09two\\xc2\\x9b2J,kick\\x0asnare\\x7f,,true\r\n");

  std::string json;
  AppendExportRecord(json, ExportFormat::kJson, TrackRecord{}, path, facts);
  // Compared from FullName on, since the head of the object is checked by the other tests.
  const std::string tail = json.substr(json.find(",\"FullName\""));
  EXPECT_EQ(tail,
            ",\"FullName\":\"song.xm\",\"Format\":\"xm\",\"FormatName\":\"FastTracker 2\","
            "\"Tracker\":\"Milky\\\\\\\\Tracker\",\"Artist\":\"Ren\xC3\xA9, \\\"the\\\" \\\\xff\","
            "\"Channels\":8,\"Subsongs\":2,\"TotalPlayTime\":185,"
            "\"FullTitle\":\"\\\\x1b]0;owned\\\\x07Title\","
            "\"Message\":\"line one\\\\x0d\\\\x0aline\\\\x09two\\\\xc2\\\\x9b2J\","
            "\"SampleNames\":\"kick\\\\x0asnare\\\\x7f\",\"InstrumentNames\":\"\","
            "\"ModuleTextCut\":true}\n");

  // Play time rounds as Play Time does; one that never ends is none, the other facts stay.
  struct Case {
    std::optional<std::int64_t> ms;
    std::string csv;
    std::string json;
  };
  // Milliseconds round half up to seconds: 499 gives 0, 500 gives 1. An endless play time has no
  // total, which is an empty CSV field or JSON null.
  const Case cases[] = {{499, "0", "0"}, {500, "1", "1"}, {3600000, "3600", "3600"},
                        {std::nullopt, "", "null"}};
  facts.text_cut = false;
  for (const Case& c : cases) {
    facts.total_ms = c.ms;
    std::string row;
    AppendExportRecord(row, ExportFormat::kCsv, TrackRecord{}, std::nullopt, facts);
    EXPECT_NE(row.find(",xm,FastTracker 2,Milky\\\\Tracker,\"Ren\xC3\xA9, \"\"the\"\" \\xff\",8,2," +
                       c.csv + ",\\x1b"),
              std::string::npos)
        << row;
    // With no path, both Path and FullName are empty, so Format follows two empty fields.
    EXPECT_EQ(row.substr(0, 27), ",0,,,,,,,,,0,,,xm,FastTrack") << "no path: no FullName";
    // The empty InstrumentNames, then ModuleTextCut written as false.
    EXPECT_EQ(row.substr(row.size() - 9), ",,false\r\n");
    std::string object;
    AppendExportRecord(object, ExportFormat::kJson, TrackRecord{}, std::nullopt, facts);
    EXPECT_NE(object.find("\"TotalPlayTime\":" + c.json + ","), std::string::npos) << object;
  }
}

// A field is written as the glyphs the screen shows, none of which is a control character.
TEST(ExportFormat, NoByteOfAFieldBecomesAControlCharacter) {
  // All 256 byte values go in chunks of 40 (the last has 16) into TrackTitle, and the second half
  // of each chunk into Notes. A C1 control shows in UTF-8 as 0xC2 followed by a byte below 0xA0.
  for (const ExportFormat format : {ExportFormat::kCsv, ExportFormat::kJson}) {
    for (int first = 0; first < 256; first += 40) {
      TrackRecord record{};
      std::string bytes;
      for (int b = first; b < std::min(first + 40, 256); ++b)
        bytes += static_cast<char>(b);
      record.TrackTitle.Set(bytes);
      record.Notes.Set(bytes.substr(bytes.size() / 2));
      std::string out;
      AppendExportRecord(out, format, record, std::nullopt);
      // Drops \r\n for CSV or \n for JSON, the only control bytes allowed.
      out.resize(out.size() - (format == ExportFormat::kCsv ? 2 : 1));  // the line end
      for (std::size_t i = 0; i < out.size(); ++i) {
        const auto byte = static_cast<unsigned char>(out[i]);
        const bool c1 =
            byte == 0xC2 && i + 1 < out.size() && static_cast<unsigned char>(out[i + 1]) < 0xA0;
        EXPECT_FALSE(byte < 0x20 || byte == 0x7F || c1)
            << "byte " << static_cast<int>(byte) << " at " << i << " from " << first;
      }
    }
  }
}

}  // namespace
}  // namespace trovane
