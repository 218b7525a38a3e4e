// trovane --export: the catalogue on standard output, read back by real CSV and JSON readers.
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "catalogue/catalogue.h"
#include "catalogue/record_facts.h"
#include "cp437.h"
#include "e2e/run_command.h"
#include "support/temp_catalogue.h"

namespace trovane {
namespace {

// Reads the CSV with Python's csv module and each JSON line with its json module, and compares
// the record's fields with the expected texts: one line per record, each field's UTF-8 in
// hexadecimal, fields separated by blanks (so the expectation passes through no quoting of
// ours). Then the columns from Path on, against a line per record of each one's bytes in
// hexadecimal, or "-" for none: each text read back to bytes by the rule the export states,
// each number and the cut mark as they are. And it looks for any control character.
constexpr const char* kChecker = R"(
import csv, json, sys
csv_path, json_path, expected_path, side_path = sys.argv[1:5]
expected = [[bytes.fromhex(f).decode('utf-8') for f in line.split(' ')]
            for line in open(expected_path, encoding='ascii').read().splitlines()]
side = [[None if f == '-' else bytes.fromhex(f) for f in line.split(' ')]
        for line in open(side_path, encoding='ascii').read().splitlines()]
with open(csv_path, newline='', encoding='utf-8') as f:
    rows = list(csv.reader(f, strict=True))
fields = ['FileName', 'FileSize', 'FileDate', 'FileTime', 'TrackTitle', 'Patterns',
          'Instruments', 'PlayTime', 'Source', 'Notes', 'Quality']
texts = ['Path', 'FullName', 'Format', 'FormatName', 'Tracker', 'Artist', 'FullTitle',
         'Message', 'SampleNames', 'InstrumentNames']
numbers = ['Channels', 'Subsongs', 'TotalPlayTime']
header = fields + ['Path', 'FullName', 'Format', 'FormatName', 'Tracker', 'Artist',
                   'Channels', 'Subsongs', 'TotalPlayTime', 'FullTitle', 'Message',
                   'SampleNames', 'InstrumentNames', 'ModuleTextCut']
assert rows[0] == header, rows[0]
lines = open(json_path, encoding='utf-8').read().split('\n')
assert lines[-1] == '', 'the last line ends in a line feed'
objects = [json.loads(line) for line in lines[:-1]]
assert [list(o.keys()) for o in objects] == [header] * len(expected)
assert [r[:11] for r in rows[1:]] == expected, (rows[1:], expected)
for o in objects:
    assert isinstance(o['FileSize'], int) and isinstance(o['Quality'], int), o
got = [[str(o[k]) for k in fields] for o in objects]
assert got == expected, (got, expected)
# A text, read back by the export's rule, is its bytes.
def text_bytes(text):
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
assert len(side) == len(objects)
for row, o, want in zip(rows[1:], objects, side):
    for name, value in zip(header[11:], want):
        cell, item = row[header.index(name)], o[name]
        if value is None:
            assert cell == '' and item is None, (name, cell, item)
        elif name in texts:
            assert text_bytes(cell) == value and text_bytes(item) == value, (name, cell, item)
        elif name in numbers:
            assert cell == value.decode() and type(item) is int, (name, cell, item)
            assert item == int(value), (name, item)
        else:
            assert cell == value.decode() and item is (value == b'true'), (name, cell, item)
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

// The columns from Path on as bytes: none ("-") where `path` or `facts` is none.
std::string SideLine(const std::optional<std::string>& path,
                     const std::optional<RecordFacts>& facts) {
  const auto field = [](const std::optional<std::string>& bytes) {
    return bytes ? Hex(*bytes) : std::string("-");
  };
  const auto fact = [&](const std::string& bytes) {
    return field(facts ? std::optional(bytes) : std::nullopt);
  };
  std::vector<std::string> fields{
      field(path),
      field(path ? std::optional(path->substr(path->rfind('/') + 1)) : std::nullopt)};
  if (facts) {
    const RecordFacts& f = *facts;
    fields.insert(fields.end(),
                  {fact(f.format), fact(f.format_name), fact(f.tracker), fact(f.artist),
                   fact(std::to_string(f.channels)), fact(std::to_string(f.subsongs)),
                   f.total_ms ? fact(std::to_string((*f.total_ms + 500) / 1000)) : "-",
                   fact(f.full_title), fact(f.message), fact(f.sample_names),
                   fact(f.instrument_names), fact(f.text_cut ? "true" : "false")});
  } else {
    fields.resize(fields.size() + 12, "-");
  }
  std::string line;
  for (const std::string& f : fields) line += (line.empty() ? "" : " ") + f;
  return line;
}

std::string Trimmed(std::string_view field) {
  const auto last = field.find_last_not_of(' ');
  return Cp437ToUtf8(last == std::string_view::npos ? "" : field.substr(0, last + 1));
}

// The record's fields as the export must write them, in the export's column order.
std::string ExpectedLine(const TrackRecord& r) {
  const std::vector<std::string> fields{
      Trimmed(r.FileName.View()),   std::to_string(std::int32_t{r.FileSize}),
      Trimmed(r.FileDate.View()),   Trimmed(r.FileTime.View()),
      Trimmed(r.TrackTitle.View()), Trimmed(r.Patterns.View()),
      Trimmed(r.Instruments.View()), Trimmed(r.PlayTime.View()),
      Trimmed(r.Source.View()),     Trimmed(r.Notes.View()),
      std::to_string(std::int16_t{r.Quality})};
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
      MakeRecord("ODD.IT", "damaged", 7, 1),
  };
  records[0].Notes.Set("a note with \"quotes\", commas, and 'apostrophes'");
  records[1].Source.Set("back\\slash");
  // A path with what CSV must quote, a line feed, a backslash, a byte that is not UTF-8, and
  // control characters: a window title, a colour, U+009B (the one-character CSI) and DEL.
  const std::string path = "/m/a,\"b\"\nc\\d\xFF\xC3\xA4\x1b]0;t\x07\x1b[31m\xC2\x9B\x7F.mod";
  // The module's own texts are as hostile: every C0 control, C1 controls, DEL, bytes that are
  // not UTF-8, a cut sequence, quotes, commas and backslashes; names one a line.
  std::string every_control;
  for (int byte = 0; byte < 0x20; ++byte) every_control += static_cast<char>(byte);
  RecordFacts facts;
  facts.format = "mod";
  facts.format_name = "ProTracker, \"M.K.\"";
  facts.tracker = "";
  facts.artist = "Ren\xC3\xA9 \xE9t\xE9";
  facts.channels = 4;
  facts.subsongs = 3;
  facts.total_ms = 754500;
  facts.full_title = "\x1b[2J\x1b]0;pwned\x07 full title \xE2\x99\xAB";
  facts.message = every_control + "\x7F\xC2\x80\xC2\x9F\xC2\xA0 \\x41 \xF0\x9F\x8E";
  facts.sample_names = "kick\nsnare, \"hat\"\n\xFF\xFE\n";
  facts.instrument_names = "lead\r\nbass\\";
  facts.text_cut = true;
  SideFields module_side{path, std::nullopt};
  SetRecordFacts(module_side, facts);
  const std::string damaged = "/m/odd/DAMAGED.IT";
  {
    const std::unique_ptr<Table> table = OpenCatalogue(catalogue);
    table->InsertRecord(records[0].Bytes(), module_side);
    table->InsertRecord(records[1].Bytes());
    table->InsertRecord(records[2].Bytes());
    table->InsertRecord(records[3].Bytes(), SideFields{damaged, std::nullopt});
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
  for (const TrackRecord& record : records) expected += ExpectedLine(record) + "\n";
  Write(dir.File("expected"), expected);
  Write(dir.File("side"), SideLine(path, facts) + "\n" + SideLine(std::nullopt, std::nullopt) +
                              "\n" + SideLine(std::nullopt, std::nullopt) + "\n" +
                              SideLine(damaged, std::nullopt) + "\n");
  Write(dir.File("check.py"), kChecker);

  const CommandOutcome check = RunCommand(
      {"/usr/bin/python3", dir.File("check.py"), dir.File("out.csv"), dir.File("out.json"),
       dir.File("expected"), dir.File("side")},
      {});
  EXPECT_EQ(check.status, 0) << check.err;
  EXPECT_EQ(check.out, "ok\n");
  // The path as written, by hand, so the reader above is known to read the rule back.
  EXPECT_NE(csv.out.find(",\"/m/a,\"\"b\"\"\\x0ac\\\\d\\xff\xC3\xA4"
                         "\\x1b]0;t\\x07\\x1b[31m\\xc2\\x9b\\x7f.mod\","),
            std::string::npos)
      << csv.out;
}

TEST_F(ExportEndToEnd, TheIndexChoosesTheOrder) {
  const TrackRecord records[] = {MakeRecord("B.MOD", "", 1), MakeRecord("A.MOD", "", 3),
                                 MakeRecord("C.MOD", "", 2)};
  FillCatalogue(catalogue, records);
  const CommandOutcome run = Export({"--export", "csv", "--index=FileSize"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out.substr(run.out.find("\r\n") + 2),
            "B.MOD,1,,,,,,,,,0,,,,,,,,,,,,,,\r\nC.MOD,2,,,,,,,,,0,,,,,,,,,,,,,,\r\n"
            "A.MOD,3,,,,,,,,,0,,,,,,,,,,,,,,\r\n");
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
