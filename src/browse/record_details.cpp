/*
 * Builds the Details box for the record on show and opens it. ShowRecordDetails looks up the
 * record's module facts in a table view of its own, by path for a file or by archive and member
 * for an archive member. It then passes the record buffer, its place text and the facts, if any,
 * to DetailLines. Lines whose value is empty are left out, but size and quality always appear, and
 * a record with no facts gets one closing line saying why.
 */
#include "browse/record_details.h"

#include <cstdio>
#include <memory>

#include "catalogue/archive_member.h"
#include "cp437.h"
#include "record_form/field_text.h"
#include "record_form/number_text.h"
#include "record_form/record_display.h"

namespace trovane {
namespace {

// A code page 437 field without its trailing blanks, as the locale writes it.
std::string Shown(std::string_view field) {
  field = FieldText(field);
  // This trims trailing blanks the same way TrimTrailingBlanks does, but on the text that
  // FieldText yields.
  const auto last = field.find_last_not_of(' ');
  return Cp437ToLocale(last == std::string_view::npos ? std::string_view() : field.substr(0, last + 1));
}

// "m:ss" or "h:mm:ss", rounded to the second.
std::string DurationText(std::int64_t ms) {
  // Adding 500 rounds half a second up. For example, 59,500 ms gives 60 s and shows as "1:00",
  // while 3,599,500 ms gives 3600 s and takes the hour form "1:00:00".
  const std::int64_t seconds = (ms + 500) / 1000;
  char text[48];
  if (seconds >= 3600) {
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                  static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
  } else {
    std::snprintf(text, sizeof text, "%lld:%02lld", static_cast<long long>(seconds / 60),
                  static_cast<long long>(seconds % 60));
  }
  return text;
}

void AddLine(std::vector<std::string>& lines, std::string_view label, const std::string& value) {
  // An empty value drops the whole line, label included.
  if (!value.empty()) lines.push_back(std::string(label) + value);
}

// A heading and the text's lines below it, when it has any.
void AddText(std::vector<std::string>& lines, std::string_view heading, const std::string& text) {
  if (text.empty()) return;
  lines.emplace_back();
  lines.emplace_back(heading);
  std::size_t start = 0;
  // The text is split on '\n' only, so "a\nb" gives "a" then "b", and a trailing newline gives a
  // last empty line.
  for (std::size_t end = text.find('\n'); ; end = text.find('\n', start)) {
    lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
}

std::string FileNameOf(const TrackRecord& record, const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  // With no slash, npos + 1 wraps to 0 and the whole path is returned as the name. An empty path,
  // or one ending in '/', falls back to the record's FileName field.
  if (!path.empty() && slash + 1 < path.size()) return path.substr(slash + 1);
  return Shown(record.FileName.View());
}

}  // namespace

std::vector<std::string> DetailLines(const TrackRecord& record, const std::string& path,
                                     const std::optional<RecordFacts>& facts) {
  std::vector<std::string> lines;
  AddLine(lines, "File name:    ", FileNameOf(record, path));
  AddLine(lines, "Path:         ", path);
  AddLine(lines, "Title:        ",
          facts && !facts->full_title.empty() ? facts->full_title : Shown(record.TrackTitle.View()));
  lines.push_back("Size:         " + SizeText(record.FileSize) + " bytes, " +
                  Shown(record.FileDate.View()) + " " + Shown(record.FileTime.View()));
  AddLine(lines, "Patterns:     ", Shown(record.Patterns.View()));
  AddLine(lines, "Instruments:  ", Shown(record.Instruments.View()));
  AddLine(lines, "Play time:    ", Shown(record.PlayTime.View()));
  AddLine(lines, "Source:       ", Shown(record.Source.View()));
  AddLine(lines, "Notes:        ", Shown(record.Notes.View()));
  lines.push_back("Quality:      " + QualityText(record.Quality));
  lines.emplace_back();
  // The empty path tells a record typed by hand apart from a file whose facts are not stored.
  if (!facts) {
    lines.push_back(path.empty()
                        ? "Typed by hand: this record has no module facts."
                        : "No module facts: the module library cannot read this file, or it "
                          "was catalogued before they were kept (import it again once changed).");
    return lines;
  }
  AddLine(lines, "Format:       ",
          facts->format + (facts->format_name.empty() ? "" : " (" + facts->format_name + ")"));
  AddLine(lines, "Tracker:      ", facts->tracker);
  AddLine(lines, "Artist:       ", facts->artist);
  lines.push_back("Channels:     " + std::to_string(facts->channels));
  lines.push_back("Subsongs:     " + std::to_string(facts->subsongs));
  lines.push_back("All subsongs: " +
                  (facts->total_ms ? DurationText(*facts->total_ms) : std::string("never end")));
  if (facts->text_cut) lines.push_back("Module text:  cut at 8 KB");
  AddText(lines, "Message:", facts->message);
  AddText(lines, "Samples:", facts->sample_names);
  AddText(lines, "Instruments:", facts->instrument_names);
  return lines;
}

void ShowRecordDetails(App& app) {
  std::optional<RecordFacts> facts;
  // A path is tried first, and an archive member is looked up only when there is no path. Without
  // a table, facts stay empty and the box explains their absence.
  if (!app.record_path.empty() && app.table) {
    // A view of its own: the form's table keeps its place.
    const std::unique_ptr<Table> view = app.table->OpenView();
    if (view->SeekPath(app.record_path)) facts = RecordFactsOf(view->RetrieveSideFields());
  } else if (!app.record_archive.empty() && app.table) {
    const std::unique_ptr<Table> view = app.table->OpenView();
    // One archive can hold many members, so each row returned for the archive is read until its
    // member path matches record_member; a row that cannot be reached is skipped.
    for (const std::int64_t row : view->RowsWithPlainText(app.record_archive)) {
      if (!view->MoveToRowId(row)) continue;
      const SideFields side = view->RetrieveSideFields();
      const std::optional<ArchiveMember> member = ArchiveMemberOf(side);
      if (member && member->member == app.record_member) {
        facts = RecordFactsOf(side);
        break;
      }
    }
  }
  // This describes the record buffer as last read or written, which may differ from what the form
  // currently shows.
  app.toolkit.ShowDetails(kDetailsTitle, DetailLines(app.record, RecordPlaceText(app), facts));
}

}  // namespace trovane
