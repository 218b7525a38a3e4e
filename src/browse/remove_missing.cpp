#include "browse/remove_missing.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "errors.h"
#include "record_form/file_presence.h"
#include "record_form/number_text.h"

namespace trovane {
namespace {

constexpr std::string_view kTitle = "Remove Missing Records";

// Counts past what an int32 holds are not met in a collection, but must not wrap.
std::string Grouped(std::int64_t number) {
  constexpr std::int64_t kMost = std::numeric_limits<std::int32_t>::max();
  return GroupedDigits(static_cast<std::int32_t>(std::clamp<std::int64_t>(number, 0, kMost)));
}

// "12 records whose files are missing", "1 record whose file is missing".
std::string RecordsMissing(std::int64_t count) {
  return Grouped(count) +
         (count == 1 ? " record whose file is missing" : " records whose files are missing");
}

// The row ids of the records whose files are gone, in row id order; none when the user
// stopped the search with Escape.
std::optional<std::vector<std::int64_t>> FindMissing(App& app) {
  Toolkit& toolkit = app.toolkit;
  std::vector<std::int64_t> missing;
  std::int64_t looked_at = 0;
  bool stopped = false;
  std::string path;
  app.table->ForEachPath([&](std::int64_t id, std::string_view stored) {
    path.assign(stored);
    if (FileIsMissing(path)) missing.push_back(id);
    ++looked_at;
    // The text is made only for a frame that shows it: a million records, a few hundred frames.
    if (toolkit.FrameDue()) {
      toolkit.ShowProgress("Looking for missing files\u2026 " + Grouped(looked_at) +
                           " looked at, " + Grouped(static_cast<std::int64_t>(missing.size())) +
                           " missing");
    }
    toolkit.Refresh();
    stopped = toolkit.TakeStopRequest();
    return !stopped;
  });
  if (stopped) return std::nullopt;
  return missing;
}

}  // namespace

void RemoveMissingRecords(App& app) {
  Table& table = *app.table;
  if (const std::optional<Error>& why = table.WhyReadOnly()) throw *why;
  const std::optional<std::vector<std::int64_t>> missing = FindMissing(app);
  if (!missing) {
    app.toolkit.ShowResult("Stopped: no record removed");
    return;
  }
  if (missing->empty()) {
    app.toolkit.MessageBox("No record's file is missing", BoxStyle::kOk, kTitle);
    return;
  }
  const std::string question =
      "Remove " + RecordsMissing(static_cast<std::int64_t>(missing->size())) + "?";
  if (app.toolkit.MessageBox(question, BoxStyle::kYesNo, kTitle) != Answer::kYes) return;
  const bool had_current = table.CurrentRowId() != 0;
  const std::int64_t removed = table.DeleteRows(*missing);
  if (had_current && table.CurrentRowId() == 0) {
    // The record on show went with them: as after Delete, the form keeps its fields but no
    // path is shown for a record the catalogue no longer holds.
    app.record_path.clear();
    app.toolkit.SetPathRow({});
  }
  app.toolkit.ShowResult("Removed " + RecordsMissing(removed));
}

}  // namespace trovane
