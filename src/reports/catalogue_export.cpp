#include "reports/catalogue_export.h"

#include <optional>
#include <string>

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
  for (table.MoveFirst(); !table.AtEnd(); table.MoveNext()) {
    table.RetrieveRecord(record.Bytes());
    AppendExportRecord(out, format, record, table.RetrieveSideFields().path);
    if (out.size() >= kPiece) {
      write(out);
      out.clear();
    }
    tick();
  }
  if (!out.empty()) write(out);
}

}  // namespace trovane
