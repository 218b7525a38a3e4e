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

// What archives the import met and what was left inside them: only what happened is named, so
// that a line about archives stays short enough to read, and what went wrong first, since a
// long line is cut at the screen's edge.
std::string ArchivesText(const ImportCounts& counts) {
  std::string archives;
  const auto name = [&archives](std::int64_t count, std::string_view what) {
    if (count == 0) return;
    archives += archives.empty() ? "; archives: " : ", ";
    archives += Grouped(count);
    archives += what;
  };
  name(counts.archives_damaged, " damaged");
  name(counts.archives_cut, " cut at 2 GB");
  name(counts.damaged_members, counts.damaged_members == 1 ? " damaged member skipped"
                                                            : " damaged members skipped");
  name(counts.encrypted, counts.encrypted == 1 ? " encrypted member skipped"
                                                : " encrypted members skipped");
  name(counts.nested, " nested not opened");
  name(counts.archives_read, " read");
  name(counts.archives_unchanged, " unchanged");
  return archives;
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
  if (stopped) {
    // The line says how far the import got, so it is longer: only the counts that are not 0,
    // so that it fits the status row whole.
    std::string text = "Import stopped after " + Grouped(counts.handled()) + " of " +
                       Files(listed) + ":";
    const auto add = [&](std::int64_t n, std::string_view what) {
      if (n == 0) return;
      text += (text.back() == ':' ? " " : ", ") + Grouped(n) + " " + std::string(what);
    };
    add(counts.added, "added");
    add(counts.updated, "updated");
    add(counts.moved, "moved");
    add(counts.skipped, "skipped");
    add(counts.not_read, "not read");
    add(counts.damaged, "damaged");
    add(counts.not_modules, counts.not_modules == 1 ? "not a module" : "not modules");
    if (text.back() == ':') text += " nothing stored";
    return text + ArchivesText(counts);
  }
  std::string text = "Imported " + Files(counts.handled());
  text += ": " + Grouped(counts.added) + " added, " + Grouped(counts.updated) + " updated, ";
  // Moves are named only when there were any: most imports have none, and the line must fit.
  if (counts.moved != 0) text += Grouped(counts.moved) + " moved, ";
  text += Grouped(counts.skipped) + " skipped, " + Grouped(counts.not_read) + " not read";
  // Named only when there were any, as moves are.
  if (counts.damaged != 0) text += ", " + Grouped(counts.damaged) + " damaged";
  if (counts.not_modules != 0) {
    text += ", " + Grouped(counts.not_modules) +
            (counts.not_modules == 1 ? " not a module" : " not modules");
  }
  return text + ArchivesText(counts);
}

}  // namespace trovane
