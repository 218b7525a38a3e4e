#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "catalogue/track_record.h"

namespace trovane {

// The catalogue as other tools read it: a spreadsheet takes CSV (RFC 4180: a header row,
// fields quoted when they hold a comma, a quote or a line end, quotes doubled, CR LF line
// ends), a script or jq takes one JSON object per line. Texts are UTF-8: each code page 437
// byte as the glyph the screen shows, trailing blanks trimmed, a field never written as empty
// text. Sizes and qualities are numbers.
//
// A path is the file system's bytes, which need not be UTF-8. Valid UTF-8 is written as it
// stands, except that a backslash is written as two; a byte that is not part of valid UTF-8,
// and each byte of a control character (U+0000 to U+001F, DEL, U+0080 to U+009F), is written as
// a backslash, 'x' and two hexadecimal digits (lower case). So every path reads back to its
// exact bytes, a path of plain UTF-8 with no backslash reads as it is, and no path sends a
// terminal a command when the export is shown with cat. A text field never needs this: each of
// its bytes is written as its code page 437 glyph, and no glyph is a control character.
enum class ExportFormat { kCsv, kJson };

// The column names, in the order of every row. CSV writes them as its header row; JSON uses
// them as each object's keys.
inline constexpr std::string_view kExportColumns[] = {
    "FileName", "FileSize", "FileDate", "FileTime", "TrackTitle", "Patterns",
    "Instruments", "PlayTime", "Source", "Notes", "Quality", "Path"};

// Appends what comes before the first record: the CSV header row; nothing for JSON.
void AppendExportHeader(std::string& out, ExportFormat format);

// Appends one record as a CSV row or a JSON line. A record without a path (typed by hand) has
// an empty Path field in CSV and null in JSON.
void AppendExportRecord(std::string& out, ExportFormat format, const TrackRecord& record,
                        const std::optional<std::string>& path);

// A path's bytes as export text (see above).
std::string PathExportText(std::string_view path);

}  // namespace trovane
