#pragma once

#include "app.h"

namespace trovane {

// The form's Load event: opens the catalogue, fills the quality list, draws the form, makes
// FileName the current index and shows the first record in file-name order.
void StartUp(App& app);

}  // namespace trovane
