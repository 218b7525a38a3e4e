#pragma once

#include <string_view>

#include "app.h"

namespace trovane {

// Makes `index` the current index when it is not already, and then (only then) shows
// `caption` in lblIndex. The names are compared exactly. True when the index changed.
bool UseIndex(App& app, std::string_view index, std::string_view caption);

}  // namespace trovane
