#include "startup.h"

#include "catalogue/catalogue.h"
#include "errors.h"
#include "import/directory_import.h"
#include "record_form/current_index.h"
#include "record_form/number_text.h"
#include "record_form/record_display.h"

namespace trovane {

void StartUp(App& app) {
  try {
    app.table = OpenCatalogue(app.catalogue_path);
  } catch (const Error& error) {
    // The engine's own errors ("Database needs repair", "Permission denied") do not say which
    // file they concern; the report must.
    if (!error.path().empty()) throw;
    throw error.WithPath(app.catalogue_path);
  }
  for (std::int16_t quality = 1; quality <= 10; ++quality) {
    app.toolkit.AddListItem(ControlId::cmbQuality, QualityText(quality));
  }
  app.toolkit.ShowForm();
  StartUpImport(app, app.start_paths,
                app.start_trees ? ListingDepth::kTree : ListingDepth::kDirectory);
  UseIndexCaptionOnChange(app, CatalogueIndex::kFileName);
  app.table->MoveFirst();
  if (!app.table->AtEnd()) RetrieveRecordAndPath(app);
  RecordToForm(app);
}

}  // namespace trovane
