#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "catalogue/record_facts.h"
#include "catalogue/track_record.h"

namespace trovane {

// The catalogue as other tools read it: a spreadsheet takes CSV (RFC 4180: a header row,
// fields quoted when they hold a comma, a quote or a line end, quotes doubled, CR LF line
// ends), a script or jq takes one JSON object per line. Texts are UTF-8: each code page 437
// byte as the glyph the screen shows, trailing blanks trimmed, a field never written as empty
// text. Sizes and qualities are numbers.
//
// A path is the file system's bytes, which need not be UTF-8, and a module's own texts (its full
// title, message, sample and instrument names, format, tracker, artist) are whatever its author
// or a hostile file put there. Both are written by one rule: valid UTF-8 as it stands, except
// that a backslash is written as two; a byte that is not part of valid UTF-8, and each byte of
// a control character (U+0000 to U+001F, DEL, U+0080 to U+009F), as a backslash, 'x' and two
// hexadecimal digits (lower case). So every such text reads back to its exact bytes, plain
// UTF-8 with no backslash reads as it is, and nothing sends a terminal a command when the
// export is shown with cat: the line feed between two sample names is written as \x0a too. A
// record field never needs this: each of its bytes is written as its code page 437 glyph, and
// no glyph is a control character.
//
// After the record's fields and Path come the module facts: FullName (the last part of the
// path), then what the import learnt of the module. Numbers (Channels, Subsongs, TotalPlayTime
// in whole seconds, rounded as PlayTime is) are numbers, ModuleTextCut is true or false. A fact
// the record lacks is empty in CSV and null in JSON: all of them for a record typed by hand, one
// the module library could not read, or one imported before the facts were kept; FullName for a
// record without a path; TotalPlayTime for a module one of whose subsongs never ends.
enum class ExportFormat { kCsv, kJson };

// The column names, in the order of every row. CSV writes them as its header row; JSON uses
// them as each object's keys.
inline constexpr std::string_view kExportColumns[] = {
    "FileName", "FileSize", "FileDate", "FileTime", "TrackTitle", "Patterns",
    "Instruments", "PlayTime", "Source", "Notes", "Quality", "Path",
    "FullName", "Format", "FormatName", "Tracker", "Artist", "Channels", "Subsongs",
    "TotalPlayTime", "FullTitle", "Message", "SampleNames", "InstrumentNames", "ModuleTextCut"};

// Appends what comes before the first record: the CSV header row; nothing for JSON.
void AppendExportHeader(std::string& out, ExportFormat format);

// Appends one record as a CSV row or a JSON line. A record without a path (typed by hand) has
// an empty Path field in CSV and null in JSON; so has every fact of one without `facts`.
void AppendExportRecord(std::string& out, ExportFormat format, const TrackRecord& record,
                        const std::optional<std::string>& path,
                        const std::optional<RecordFacts>& facts = std::nullopt);

// A path's or a module text's bytes as export text (see above).
std::string ExportText(std::string_view bytes);

}  // namespace trovane
