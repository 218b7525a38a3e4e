#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app.h"
#include "catalogue/record_facts.h"
#include "catalogue/track_record.h"

namespace trovane {

// The title of the details box.
inline constexpr std::string_view kDetailsTitle = "Details";

// What the details box shows of a record, one line each in the locale's encoding: its whole
// file name and path, its fields, and its module facts with the message and the sample and
// instrument names, or a line saying why it has none. `path` is empty for a typed record. The
// module texts are as stored: the box shows their control characters as pictures.
std::vector<std::string> DetailLines(const TrackRecord& record, const std::string& path,
                                     const std::optional<RecordFacts>& facts);

// The Details command (F3, Data > Details...): the details box for the record on show.
void ShowRecordDetails(App& app);

}  // namespace trovane
