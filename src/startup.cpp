#include "startup.h"

#include <optional>
#include <string>

#include "catalogue/catalogue.h"
#include "errors.h"
#include "import/directory_import.h"
#include "play/member_file.h"
#include "record_form/current_index.h"
#include "record_form/number_text.h"
#include "record_form/record_display.h"

namespace trovane {

namespace {

// Below this many records the substring index of an older catalogue is made in well under a
// second, and the form simply appears once it is.
constexpr std::int64_t kRecordsWorthShowing = 50000;

// Opens the catalogue. One made before the list window's substring index gains it now, filled
// from every record in one transaction: on a large catalogue that takes a while, so the form is
// shown at once with how far it has got on the status line.
void OpenCatalogueShowingProgress(App& app) {
  bool shown = false;
  app.table = OpenCatalogue(app.catalogue_path, [&](std::int64_t done, std::int64_t total) {
    if (total < kRecordsWorthShowing) return;
    if (!shown) app.toolkit.ShowForm();
    shown = true;
    app.toolkit.ShowProgress("Preparing the list window's search: " +
                             GroupedDigits(static_cast<std::int32_t>(done)) + " of " +
                             GroupedDigits(static_cast<std::int32_t>(total)) + " records");
    app.toolkit.Refresh();
  });
}

}  // namespace

void StartUp(App& app) {
  for (std::int16_t quality = 1; quality <= 10; ++quality) {
    app.toolkit.AddListItem(ControlId::cmbQuality, QualityText(quality));
  }
  try {
    OpenCatalogueShowingProgress(app);
  } catch (const Error& error) {
    // The engine's own errors ("Database needs repair", "Permission denied") do not say which
    // file they concern; the report must.
    if (!error.path().empty()) throw;
    throw error.WithPath(app.catalogue_path);
  }
  app.toolkit.ShowForm();
  // Copies of archive members that a killed run was playing.
  RemoveLeftoverMemberFiles(MemberFileDirectory());
  StartUpImport(app, app.start_paths,
                app.start_trees ? ListingDepth::kTree : ListingDepth::kDirectory);
  UseIndexCaptionOnChange(app, CatalogueIndex::kFileName);
  app.table->MoveFirst();
  if (!app.table->AtEnd()) RetrieveRecordAndPath(app);
  RecordToForm(app);
  // Said before anyone types a change that would only be refused.
  if (const std::optional<Error>& why = app.table->WhyReadOnly()) {
    std::string text = "Read-only: " + std::string(ErrorText(why->code()));
    if (!why->note().empty()) text += " (" + why->note() + ")";
    app.toolkit.ShowResult(text + ": " + app.catalogue_path);
  }
}

}  // namespace trovane
