#include "reports/catalogue_export.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "catalogue/record_facts.h"
#include "catalogue/track_record.h"

namespace trovane {

void ExportCatalogue(Table& table, ExportFormat format, std::string_view index,
                     const std::function<void(std::string_view)>& write,
                     const std::function<void()>& tick) {
  constexpr std::size_t kPiece = 64 * 1024;
  std::string out;
  out.reserve(kPiece + 1024);
  AppendExportHeader(out, format);
  table.SetIndex(index);
  TrackRecord record{};
  // One walk gives each record with its side fields, module facts included, so the export
  // reads no more per record than the walk does.
  table.ForEachRecord([&](std::span<const std::byte> bytes, SideFields&& side) {
    std::copy(bytes.begin(), bytes.end(), record.Bytes().begin());
    const std::optional<std::string> path = std::move(side.path);
    AppendExportRecord(out, format, record, path, RecordFactsOf(std::move(side)));
    if (out.size() >= kPiece) {
      write(out);
      out.clear();
    }
    tick();
  });
  if (!out.empty()) write(out);
}

}  // namespace trovane
