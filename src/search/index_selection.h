#pragma once

#include <array>

#include "app.h"
#include "catalogue/catalogue_indexes.h"
#include "form/form.h"

namespace trovane {

// Which index each entry of the Index menu makes current. The entries are form/'s and the
// indexes catalogue/'s, and neither of those folders may know the other, so the mapping lives
// here, beside the commands the entries run; the entries' texts are checked against the
// indexes' captions where the commands are defined.
struct IndexMenuEntry {
  ControlId entry;
  CatalogueIndex index;
};

inline constexpr std::array<IndexMenuEntry, 5> kIndexMenu{{
    {ControlId::mnuIndexFileName, CatalogueIndex::kFileName},
    {ControlId::mnuIndexFileSize, CatalogueIndex::kFileSize},
    {ControlId::mnuIndexQuality, CatalogueIndex::kQuality},
    {ControlId::mnuIndexSource, CatalogueIndex::kSource},
    {ControlId::mnuIndexTrackTitle, CatalogueIndex::kTrackTitle},
}};

// The Index menu: each makes its index current (when it is not) and always shows its caption.
// No record is retrieved and the form stays as it is.
void SelectFileNameIndex(App& app);
void SelectFileSizeIndex(App& app);
void SelectQualityIndex(App& app);
void SelectSourceIndex(App& app);
void SelectTrackTitleIndex(App& app);

}  // namespace trovane
