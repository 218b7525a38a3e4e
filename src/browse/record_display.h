#pragma once

#include "app.h"

namespace trovane {

// Shows the record buffer in the form's eleven data controls, text fields whole with their
// trailing blanks; a text field of zero bytes alone shows as empty text. Changes nothing else.
void RecordToForm(App& app);

}  // namespace trovane
