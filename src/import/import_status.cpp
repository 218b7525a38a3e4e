#include "import/import_status.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "record_form/number_text.h"

namespace trovane {
namespace {

// Counts past what an int32 holds are not met in a collection, but must not wrap.
std::string Grouped(std::int64_t number) {
  constexpr std::int64_t kMost = std::numeric_limits<std::int32_t>::max();
  return GroupedDigits(static_cast<std::int32_t>(std::clamp<std::int64_t>(number, 0, kMost)));
}

std::string Files(std::int64_t count) {
  return Grouped(count) + (count == 1 ? " file" : " files");
}

}  // namespace

std::string ListingText(std::size_t files) {
  return "Listing\u2026 " + Files(static_cast<std::int64_t>(files));
}

std::string ImportingText(std::int64_t at, std::int64_t of, std::string_view name, double rate) {
  std::string text = "Importing " + Grouped(at) + " of " + Grouped(of);
  // The rate goes before the name: a long name is cut at the line's end, the figures never.
  if (rate > 0 && std::isfinite(rate)) {
    text += " (" + Grouped(static_cast<std::int64_t>(std::llround(rate))) + " files/s)";
  }
  text += ": ";
  text += name;
  return text;
}

std::string ResultText(const ImportCounts& counts, std::int64_t listed, bool stopped) {
  std::string text = stopped ? "Import stopped after " + Grouped(counts.handled()) + " of " +
                                   Files(listed)
                             : "Imported " + Files(counts.handled());
  text += ": " + Grouped(counts.added) + " added, " + Grouped(counts.updated) + " updated, ";
  // Moves are named only when there were any: most imports have none, and the line must fit.
  if (counts.moved != 0) text += Grouped(counts.moved) + " moved, ";
  text += Grouped(counts.skipped) + " skipped, " + Grouped(counts.not_read) + " not read";
  // Only what happened is named: a line about archives must stay short enough to read.
  std::string archives;
  const auto name = [&archives](std::int64_t count, std::string_view what) {
    if (count == 0) return;
    archives += archives.empty() ? "; archives: " : ", ";
    archives += Grouped(count);
    archives += what;
  };
  // What went wrong first: a long line is cut at the screen's edge.
  name(counts.archives_damaged, " damaged");
  name(counts.archives_cut, " cut at 2 GB");
  name(counts.damaged_members, counts.damaged_members == 1 ? " damaged member skipped"
                                                            : " damaged members skipped");
  name(counts.encrypted, counts.encrypted == 1 ? " encrypted member skipped"
                                                : " encrypted members skipped");
  name(counts.nested, " nested not opened");
  name(counts.archives_read, " read");
  name(counts.archives_unchanged, " unchanged");
  return text + archives;
}

}  // namespace trovane
