#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace trovane {

// The report an unhandled error leaves behind once the screen is given back: the error's text,
// where it happened, and the prompt for a key, each line ending in a newline.
std::string FormatErrorReport(std::string_view text, std::uintptr_t address);

}  // namespace trovane
