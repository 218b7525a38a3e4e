#pragma once

#include "form/toolkit.h"

namespace trovane {

// The About box: the program's name and version, an empty line, the credit, an empty line.
void About(Toolkit& toolkit);

}  // namespace trovane
