#pragma once

namespace trovane {

// A report page holds its header and ruler and then lines until the line counter passes this.
inline constexpr int kPageLines = 54;
// The header line and the ruler line count as two lines of a page.
inline constexpr int kHeadingLines = 2;

}  // namespace trovane
