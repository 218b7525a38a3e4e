#include "reports/export_format.h"

#include <algorithm>
#include <cstdint>

#include "blank_text.h"
#include "cp437.h"
#include "record_form/field_text.h"

namespace trovane {
namespace {

// Whether the valid UTF-8 sequence `character` is a C0 or C1 control character or DEL: what a
// terminal obeys instead of showing, when someone looks at the export with cat or less.
bool IsControlCharacter(std::string_view character) {
  const auto lead = static_cast<unsigned char>(character[0]);
  if (character.size() == 1) return lead < 0x20 || lead == 0x7F;
  return lead == 0xC2 && static_cast<unsigned char>(character[1]) <= 0x9F;  // U+0080–U+009F
}

// Appends `bytes` by the text rule (export_format.h) in one pass, with no copy of its own: a
// backslash of the rule's is written as `backslash`, a quote as `quote`, so that one pass also
// gives CSV's doubled quotes or JSON's escapes. Plain ASCII goes in runs.
void AppendRuleText(std::string& out, std::string_view bytes, std::string_view backslash,
                    std::string_view quote) {
  constexpr std::string_view kDigits = "0123456789abcdef";
  while (!bytes.empty()) {
    std::size_t plain = 0;
    while (plain < bytes.size()) {
      const auto byte = static_cast<unsigned char>(bytes[plain]);
      if (byte < 0x20 || byte >= 0x7F || byte == '\\' || byte == '"') break;
      ++plain;
    }
    out.append(bytes.substr(0, plain));
    bytes.remove_prefix(plain);
    if (bytes.empty()) break;
    if (bytes.front() == '"' || bytes.front() == '\\') {
      if (bytes.front() == '"') {
        out += quote;
      } else {
        out += backslash;
        out += backslash;
      }
      bytes.remove_prefix(1);
      continue;
    }
    const std::size_t length = Utf8SequenceLength(bytes);
    if (length == 0 || IsControlCharacter(bytes.substr(0, length))) {
      // Every byte of a control character, so U+009B reads back as its two bytes.
      const std::size_t count = std::max<std::size_t>(length, 1);
      for (std::size_t i = 0; i < count; ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        out += backslash;
        out += 'x';
        out += kDigits[byte >> 4];
        out += kDigits[byte & 0x0F];
      }
      bytes.remove_prefix(count);
      continue;
    }
    out.append(bytes.substr(0, length));
    bytes.remove_prefix(length);
  }
}

// Appends a text field's glyphs in UTF-8, trailing blanks trimmed, a field never written as
// empty. No glyph is a control character (bytes below 32 are the PC's pictures), so only the
// quote and, for JSON, the backslash need escaping.
void AppendField(std::string& out, ExportFormat format, std::string_view field) {
  const std::string_view text = TrimTrailingBlanks(FieldText(field));
  const bool quoted = format == ExportFormat::kJson ||
                      text.find_first_of(",\"") != std::string_view::npos;
  if (quoted) out += '"';
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F) {
      if (c == '"') out += format == ExportFormat::kCsv ? '"' : '\\';
      if (c == '\\' && format == ExportFormat::kJson) out += '\\';
      out += c;
    } else {
      AppendUtf8(out, Cp437ToUnicode(byte));
    }
  }
  if (quoted) out += '"';
}

void AppendNone(std::string& out, ExportFormat format) {
  if (format == ExportFormat::kJson) out += "null";
}

// A path or a module's text, by the rule of export_format.h. Its result holds no line end, so
// CSV quotes it only for a comma or a quote.
void AppendText(std::string& out, ExportFormat format, std::string_view bytes) {
  if (format == ExportFormat::kJson) {
    out += '"';
    AppendRuleText(out, bytes, "\\\\", "\\\"");
    out += '"';
  } else if (bytes.find_first_of(",\"") == std::string_view::npos) {
    AppendRuleText(out, bytes, "\\", "\"");
  } else {
    out += '"';
    AppendRuleText(out, bytes, "\\", "\"\"");
    out += '"';
  }
}

void AppendNumber(std::string& out, ExportFormat format, std::optional<std::int64_t> number) {
  if (number) {
    out += std::to_string(*number);
  } else {
    AppendNone(out, format);
  }
}

}  // namespace

std::string ExportText(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  AppendRuleText(out, bytes, "\\", "\"");
  return out;
}

void AppendExportHeader(std::string& out, ExportFormat format) {
  if (format != ExportFormat::kCsv) return;
  bool first = true;
  for (const std::string_view name : kExportColumns) {
    if (!first) out += ',';
    out += name;
    first = false;
  }
  out += "\r\n";
}

void AppendExportRecord(std::string& out, ExportFormat format, const TrackRecord& record,
                        const std::optional<std::string>& path,
                        const std::optional<RecordFacts>& facts) {
  const bool json = format == ExportFormat::kJson;
  int column = 0;
  const auto name = [&] {
    if (column != 0) out += ',';
    if (json) {
      out += '"';
      out += kExportColumns[column];
      out += "\":";
    }
    ++column;
  };
  if (json) out += '{';
  name();
  AppendField(out, format, record.FileName.View());
  name();
  out += std::to_string(std::int32_t{record.FileSize});
  name();
  AppendField(out, format, record.FileDate.View());
  name();
  AppendField(out, format, record.FileTime.View());
  name();
  AppendField(out, format, record.TrackTitle.View());
  name();
  AppendField(out, format, record.Patterns.View());
  name();
  AppendField(out, format, record.Instruments.View());
  name();
  AppendField(out, format, record.PlayTime.View());
  name();
  AppendField(out, format, record.Source.View());
  name();
  AppendField(out, format, record.Notes.View());
  name();
  out += std::to_string(std::int16_t{record.Quality});
  name();
  if (path) {
    AppendText(out, format, *path);
  } else {
    AppendNone(out, format);
  }
  name();
  if (path) {
    AppendText(out, format, std::string_view(*path).substr(path->rfind('/') + 1));
  } else {
    AppendNone(out, format);
  }
  const auto text = [&](const std::string& fact) {
    name();
    if (facts) {
      AppendText(out, format, fact);
    } else {
      AppendNone(out, format);
    }
  };
  const auto number = [&](std::optional<std::int64_t> fact) {
    name();
    AppendNumber(out, format, facts ? fact : std::nullopt);
  };
  const RecordFacts none;
  const RecordFacts& f = facts ? *facts : none;
  text(f.format);
  text(f.format_name);
  text(f.tracker);
  text(f.artist);
  number(f.channels);
  number(f.subsongs);
  // Whole seconds, rounded as the import rounds the default subsong's Play Time.
  number(f.total_ms ? std::optional((*f.total_ms + 500) / 1000) : std::nullopt);
  text(f.full_title);
  text(f.message);
  text(f.sample_names);
  text(f.instrument_names);
  name();
  if (facts) {
    out += f.text_cut ? "true" : "false";
  } else {
    AppendNone(out, format);
  }
  out += json ? "}\n" : "\r\n";
}

}  // namespace trovane
