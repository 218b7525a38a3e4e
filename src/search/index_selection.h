#pragma once

#include "app.h"

namespace trovane {

// The Index menu: each makes its index current (when it is not) and always shows its caption.
// No record is retrieved and the form stays as it is.
void SelectFileNameIndex(App& app);
void SelectFileSizeIndex(App& app);
void SelectQualityIndex(App& app);
void SelectSourceIndex(App& app);
void SelectTrackTitleIndex(App& app);

}  // namespace trovane
