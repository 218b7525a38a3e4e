#include "reports/export_format.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace trovane {
namespace {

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

TEST(ExportFormat, CsvHasAHeaderAndQuotesOnlyWhatNeedsIt) {
  std::string out;
  AppendExportHeader(out, ExportFormat::kCsv);
  AppendExportRecord(out, ExportFormat::kCsv, SampleRecord(), std::string("/m/a,b\n\"c\".mod"));
  EXPECT_EQ(out,
            "FileName,FileSize,FileDate,FileTime,TrackTitle,Patterns,Instruments,PlayTime,Source,"
            "Notes,Quality,Path\r\n"
            "SONG.MOD,123456,05-17-1993,14:05:08,\"Say \"\"hi\"\", \u263A \u00E4\",12,31,3:05,"
            "back\\slash,,-3,\"/m/a,b\n\"\"c\"\".mod\"\r\n");
}

TEST(ExportFormat, JsonIsOneObjectPerLineWithNumbersAsNumbers) {
  std::string out;
  AppendExportHeader(out, ExportFormat::kJson);
  EXPECT_EQ(out, "");
  AppendExportRecord(out, ExportFormat::kJson, SampleRecord(), std::nullopt);
  EXPECT_EQ(out,
            "{\"FileName\":\"SONG.MOD\",\"FileSize\":123456,\"FileDate\":\"05-17-1993\","
            "\"FileTime\":\"14:05:08\",\"TrackTitle\":\"Say \\\"hi\\\", \u263A \u00E4\","
            "\"Patterns\":\"12\",\"Instruments\":\"31\",\"PlayTime\":\"3:05\","
            "\"Source\":\"back\\\\slash\",\"Notes\":\"\",\"Quality\":-3,\"Path\":null}\n");
}

TEST(ExportFormat, ANeverWrittenRecordExportsAsEmptyTexts) {
  std::string out;
  AppendExportRecord(out, ExportFormat::kCsv, TrackRecord{}, std::nullopt);
  EXPECT_EQ(out, ",0,,,,,,,,,0,\r\n");
}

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
  };
  for (const Case& c : cases) EXPECT_EQ(PathExportText(c.path), c.text) << c.path;
}

TEST(ExportFormat, JsonEscapesControlCharactersInPaths) {
  std::string out;
  AppendExportRecord(out, ExportFormat::kJson, TrackRecord{}, std::string("/a\tb\x1b[2J\n"));
  EXPECT_NE(out.find("\"Path\":\"/a\\tb\\u001b[2J\\n\"}"), std::string::npos) << out;
}

}  // namespace
}  // namespace trovane
