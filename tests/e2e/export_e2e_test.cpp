// trovane --export: the catalogue on standard output, read back by real CSV and JSON readers.
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "catalogue/catalogue.h"
#include "cp437.h"
#include "e2e/run_command.h"
#include "support/temp_catalogue.h"

namespace trovane {
namespace {

// Reads the CSV with Python's csv module and each JSON line with its json module, and compares
// every field with the expected texts: one line per record, each field's UTF-8 in hexadecimal,
// fields separated by blanks (so the expectation passes through no quoting of ours). Then reads
// each path back to bytes, by the rule the export states, against a line per record of the
// path's bytes in hexadecimal (empty for none), and looks for any control character.
constexpr const char* kChecker = R"(
import csv, json, sys
csv_path, json_path, expected_path, paths_path = sys.argv[1:5]
expected = [[bytes.fromhex(f).decode('utf-8') for f in line.split(' ')]
            for line in open(expected_path, encoding='ascii').read().splitlines()]
with open(csv_path, newline='', encoding='utf-8') as f:
    rows = list(csv.reader(f, strict=True))
header = ['FileName', 'FileSize', 'FileDate', 'FileTime', 'TrackTitle', 'Patterns',
          'Instruments', 'PlayTime', 'Source', 'Notes', 'Quality', 'Path']
assert rows[0] == header, rows[0]
assert rows[1:] == expected, (rows[1:], expected)
lines = open(json_path, encoding='utf-8').read().split('\n')
assert lines[-1] == '', 'the last line ends in a line feed'
objects = [json.loads(line) for line in lines[:-1]]
assert [list(o.keys()) for o in objects] == [header] * len(expected)
for o in objects:
    assert isinstance(o['FileSize'], int) and isinstance(o['Quality'], int), o
got = [['' if v is None else str(v) for v in o.values()] for o in objects]
assert got == expected, (got, expected)
# Each path, read back by the export's rule, is the file system's bytes.
def path_bytes(text):
    out, i = bytearray(), 0
    while i < len(text):
        if text[i:i + 2] == '\\\\':
            out += b'\\'
            i += 2
        elif text[i:i + 2] == '\\x':
            out.append(int(text[i + 2:i + 4], 16))
            i += 4
        else:
            assert text[i] != '\\', text
            out += text[i].encode('utf-8')
            i += 1
    return bytes(out)
paths = [bytes.fromhex(line) for line in open(paths_path, encoding='ascii').read().splitlines()]
assert [path_bytes(row[11]) for row in rows[1:]] == paths, rows
# Nothing a terminal would obey: no control character but the line ends.
for name, path in (('csv', csv_path), ('json', json_path)):
    text = open(path, encoding='utf-8', newline='').read().replace('\r\n', '').replace('\n', '')
    bad = [c for c in text if ord(c) < 0x20 or 0x7f <= ord(c) <= 0x9f]
    assert not bad, (name, bad)
print('ok')
)";

std::string Hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (const char c : bytes) {
    out += kDigits[static_cast<unsigned char>(c) >> 4];
    out += kDigits[static_cast<unsigned char>(c) & 0x0F];
  }
  return out;
}

std::string Trimmed(std::string_view field) {
  const auto last = field.find_last_not_of(' ');
  return Cp437ToUtf8(last == std::string_view::npos ? "" : field.substr(0, last + 1));
}

// The record's fields as the export must write them, in the export's column order.
std::string ExpectedLine(const TrackRecord& r, const std::string& path_text = "") {
  const std::vector<std::string> fields{
      Trimmed(r.FileName.View()),   std::to_string(std::int32_t{r.FileSize}),
      Trimmed(r.FileDate.View()),   Trimmed(r.FileTime.View()),
      Trimmed(r.TrackTitle.View()), Trimmed(r.Patterns.View()),
      Trimmed(r.Instruments.View()), Trimmed(r.PlayTime.View()),
      Trimmed(r.Source.View()),     Trimmed(r.Notes.View()),
      std::to_string(std::int16_t{r.Quality}), path_text};
  std::string line;
  for (const std::string& field : fields) line += (line.empty() ? "" : " ") + Hex(field);
  return line;
}

class ExportEndToEnd : public ::testing::Test {
 protected:
  CommandOutcome Export(const std::vector<std::string>& args) {
    std::vector<std::string> argv{TROVANE_EXE};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunCommand(argv, {{"TROVANE_DB", catalogue}});
  }
  void Write(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
  }

  TempDir dir;
  std::string catalogue = dir.File("TROVANE.DBZ");
};

TEST_F(ExportEndToEnd, CsvAndJsonRoundTripEveryFieldThroughRealReaders) {
  std::vector<TrackRecord> records{
      MakeRecord("A,B.MOD", "Say \"hi\", all", 123456, 9),
      MakeRecord("GLYPHS.MOD", "\x01\x02\x84\x9B\xE1\xFE", -5, -2),  // ☺☻ä¢ß■
      MakeRecord("LINES.XM", "line\nbreak\rcarriage", 0, 0),          // shown as ◙ and ♪
  };
  records[0].Notes.Set("a note with \"quotes\", commas, and 'apostrophes'");
  records[1].Source.Set("back\\slash");
  // A path with what CSV must quote, a line feed, a backslash, a byte that is not UTF-8, and
  // control characters: a window title, a colour, U+009B (the one-character CSI) and DEL.
  const std::string path = "/m/a,\"b\"\nc\\d\xFF\xC3\xA4\x1b]0;t\x07\x1b[31m\xC2\x9B\x7F.mod";
  {
    const std::unique_ptr<Table> table = OpenCatalogue(catalogue);
    table->InsertRecord(records[0].Bytes(), SideFields{path, std::nullopt});
    table->InsertRecord(records[1].Bytes());
    table->InsertRecord(records[2].Bytes());
  }

  const CommandOutcome csv = Export({"--export", "csv"});
  ASSERT_EQ(csv.status, 0) << csv.err;
  EXPECT_EQ(csv.err, "");
  const CommandOutcome json = Export({"--export=json", "--index", "filename"});
  ASSERT_EQ(json.status, 0) << json.err;
  Write(dir.File("out.csv"), csv.out);
  Write(dir.File("out.json"), json.out);
  // In the File Name order.
  std::string expected;
  expected += ExpectedLine(records[0], "/m/a,\"b\"\\x0ac\\\\d\\xff\xC3\xA4"
                                       "\\x1b]0;t\\x07\\x1b[31m\\xc2\\x9b\\x7f.mod") +
              "\n";
  for (const int i : {1, 2}) expected += ExpectedLine(records[i]) + "\n";
  Write(dir.File("expected"), expected);
  Write(dir.File("paths"), Hex(path) + "\n\n\n");
  Write(dir.File("check.py"), kChecker);

  const CommandOutcome check = RunCommand(
      {"/usr/bin/python3", dir.File("check.py"), dir.File("out.csv"), dir.File("out.json"),
       dir.File("expected"), dir.File("paths")},
      {});
  EXPECT_EQ(check.status, 0) << check.err;
  EXPECT_EQ(check.out, "ok\n");
}

TEST_F(ExportEndToEnd, TheIndexChoosesTheOrder) {
  const TrackRecord records[] = {MakeRecord("B.MOD", "", 1), MakeRecord("A.MOD", "", 3),
                                 MakeRecord("C.MOD", "", 2)};
  FillCatalogue(catalogue, records);
  const CommandOutcome run = Export({"--export", "csv", "--index=FileSize"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out.substr(run.out.find("\r\n") + 2),
            "B.MOD,1,,,,,,,,,0,\r\nC.MOD,2,,,,,,,,,0,\r\nA.MOD,3,,,,,,,,,0,\r\n");
}

TEST_F(ExportEndToEnd, AReaderThatStopsEndsTheExportQuietly) {
  std::vector<TrackRecord> records;
  for (int i = 0; i < 3000; ++i) {
    records.push_back(MakeRecord("F" + std::to_string(i) + ".MOD", "a title long enough", i));
  }
  FillCatalogue(catalogue, records);
  const std::string script = "set -o pipefail; '" + std::string(TROVANE_EXE) +
                             "' --export json | head -c 100 >/dev/null";
  const CommandOutcome run = RunCommand({"/bin/bash", "-c", script}, {{"TROVANE_DB", catalogue}});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
}

TEST_F(ExportEndToEnd, ErrorsGoToStandardErrorAndNothingIsMade) {
  const CommandOutcome missing = Export({"--export", "csv"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.out, "");
  EXPECT_EQ(missing.err, "trovane: File not found: " + catalogue + "\n");
  EXPECT_FALSE(std::filesystem::exists(catalogue));

  FillCatalogue(catalogue, std::span<const TrackRecord>{});
  const CommandOutcome full = RunCommand({"/bin/sh", "-c", "'" + std::string(TROVANE_EXE) +
                                                               "' --export csv >/dev/full"},
                                         {{"TROVANE_DB", catalogue}});
  EXPECT_EQ(full.status, 1);
  EXPECT_EQ(full.err, "trovane: Disk full: standard output\n");

  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--export"}, {"--export", "xml"}, {"--index", "FileName"},
        {"--export", "csv", "--index", "Nope"}, {"--export", "csv", "some-dir"}}) {
    const CommandOutcome run = Export(args);
    EXPECT_EQ(run.status, 2) << args.back();
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err.rfind("trovane: ", 0), 0U) << run.err;
    EXPECT_NE(run.err.find("Usage: trovane"), std::string::npos) << run.err;
  }
}

}  // namespace
}  // namespace trovane
