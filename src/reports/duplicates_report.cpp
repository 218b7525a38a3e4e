#include "reports/duplicates_report.h"

#include <algorithm>
#include <string>
#include <vector>

#include "blank_text.h"
#include "catalogue/archive_member.h"
#include "cp437.h"
#include "record_form/field_text.h"
#include "record_form/number_text.h"
#include "reports/page_rule.h"
#include "reports/report_output.h"
#include "reports/report_start.h"

namespace trovane {
namespace {

constexpr std::string_view kHeader = "   File Size  Track Title           Path";
constexpr std::string_view kRuler = "------------  --------------------  --------------------";

// One record of a group, as the report prints it.
struct Copy {
  std::int32_t size;
  std::string title;  // code page 437
  std::string where;  // code page 437: the path, or the name of a record that has none
};

struct Group {
  std::string hash;  // the first 16 hexadecimal digits
  std::vector<Copy> copies;
};

std::string HashDigits(const ContentHashBytes& hash) {
  constexpr std::string_view kDigits = "0123456789abcdef";
  std::string text;
  for (std::size_t i = 0; i < 8; ++i) {
    text += kDigits[hash[i] >> 4];
    text += kDigits[hash[i] & 0x0F];
  }
  return text;
}

std::vector<Group> DuplicateGroups(Table& table) {
  std::vector<Group> groups;
  table.ForEachDuplicateGroup([&](std::span<const DuplicateRecord> rows) {
    Group group{HashDigits(*rows.front().side.content_hash), {}};
    for (const DuplicateRecord& row : rows) {
      TrackRecord record{};
      std::copy(row.record.begin(), row.record.end(), record.Bytes().begin());
      // A path is the file system's bytes, read as the locale's: the report, like the form,
      // is code page 437.
      const std::optional<ArchiveMember> member = ArchiveMemberOf(row.side);
      const std::string where =
          row.side.path ? LocaleToCp437(*row.side.path)
          : member      ? LocaleToCp437(ArchiveMemberText(member->archive, member->member))
                        : std::string(TrimTrailingBlanks(FieldText(record.FileName.View())));
      group.copies.push_back(
          {record.FileSize, std::string(TrimTrailingBlanks(FieldText(record.TrackTitle.View()))),
           where});
    }
    groups.push_back(std::move(group));
  });
  // Largest first; groups of one size stay in the hash's order, so the report is the same on
  // every run.
  std::stable_sort(groups.begin(), groups.end(), [](const Group& a, const Group& b) {
    return a.copies.size() > b.copies.size();
  });
  return groups;
}

std::string CopyLine(const Copy& copy) {
  std::string size = GroupedDigits(copy.size);
  std::string line(size.size() < 12 ? 12 - size.size() : 0, ' ');
  line += size;
  line += "  ";
  line += copy.title;
  line.append(copy.title.size() < 20 ? 20 - copy.title.size() : 0, ' ');
  line += "  ";
  line += copy.where;
  return line;
}

}  // namespace

void DuplicatesReport(App& app) {
  const std::optional<OpenedReport> report =
      AskAndOpenReport(app, "Send the duplicates report where?", "Duplicates");
  if (!report) return;
  ReportOutput& output = *report->output;
  const std::vector<Group> groups = DuplicateGroups(*app.table);
  app.toolkit.Refresh();
  if (groups.empty()) {
    output.WriteLine("No duplicates");
    if (report->device) output.WriteFormFeed();
    output.Close();
    SayReported(app, "Duplicates", 0, *report);
    return;
  }
  output.WriteLine(kHeader);
  output.WriteLine(kRuler);
  int lines = kHeadingLines;
  std::int64_t records = 0;
  for (const Group& group : groups) {
    // A group starts a new page when it would not fit on this one; one longer than a page
    // runs on over the next.
    const int needed = 2 + static_cast<int>(group.copies.size());
    if (lines > kHeadingLines && lines + needed > kPageLines) {
      if (report->device) output.WriteFormFeed();
      output.WriteLine(kHeader);
      output.WriteLine(kRuler);
      lines = kHeadingLines;
    }
    output.WriteLine("");
    output.WriteLine(group.hash + "  " + std::to_string(group.copies.size()) + " files");
    lines += 2;
    for (const Copy& copy : group.copies) {
      output.WriteLine(CopyLine(copy));
      ++records;
      ++lines;
    }
    app.toolkit.Refresh();
  }
  if (report->device) output.WriteFormFeed();
  output.Close();
  SayReported(app, "Duplicates", records, *report);
}

}  // namespace trovane
