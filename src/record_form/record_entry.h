#pragma once

#include "app.h"

namespace trovane {

// Takes the form's eleven data controls into a record: text fields cut or blank-filled to
// their widths, the size and the quality read back into numbers. Throws "Overflow" (and
// changes nothing) when a number is out of its field's range.
TrackRecord ReadForm(const Toolkit& form);

// Takes the form into the record buffer; on an error the buffer keeps what it held.
void FormToRecord(App& app);

// Empties the data controls so a new record can be typed; Instruments keeps its text. The
// form no longer shows a catalogued file, so the path row below it is emptied too.
void ClearForm(App& app);

}  // namespace trovane
