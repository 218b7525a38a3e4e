#pragma once

#include "app.h"

namespace trovane {

// Finds the first record, in file-name (or track-title) order, whose name (or title) is equal
// to the typed text or sorts after it, and shows it; says so when every key sorts before it.
void SearchFileName(App& app);
void SearchTrackTitle(App& app);

}  // namespace trovane
