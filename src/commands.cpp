/*
 * Maps each (control, event) pair of the form to the command it runs, in one constant table, and
 * runs that command when the form reports the pair. Dispatch takes the first matching entry; a
 * pair not in the table does nothing. An Error thrown by a command is shown in a message box and
 * the form goes on, except for the load command, StartUp, whose errors leave Dispatch to its
 * caller.
 */
#include "commands.h"

#include <algorithm>
#include <array>

#include "browse/browse_commands.h"
#include "browse/record_details.h"
#include "browse/remove_missing.h"
#include "startup.h"
#include "errors.h"
#include "import/archive_extract.h"
#include "import/directory_import.h"
#include "play/play_command.h"
#include "reports/collection_report.h"
#include "reports/duplicates_report.h"
#include "reports/export_report.h"
#include "reports/file_list.h"
#include "search/index_selection.h"
#include "search/list_window.h"
#include "search/search.h"
#include "form/about.h"

namespace trovane {
namespace {

using Command = void (*)(App&);

// Play, with the import's archive reader to copy out a member of an archive: play/ never sees
// the archive library.
void PlayRecord(App& app) {
  Play(app, ExtractArchiveMember);
}

// The command is a plain function pointer, so an entry can hold a lambda only when it captures
// nothing, as the About entry does. Two controls may share one command, as cmdClear and
// mnuDataClear do.
struct Binding {
  ControlId control;
  Event event;
  Command command;
};

// Every (control, event) the program answers, and the command it runs. Nothing else a user
// does on the form (typing, focus, list choices, the level-0 menus that open drop-downs) runs
// any of the program's code.
constexpr auto kBindings = std::to_array<Binding>({
    {ControlId::Trovane, Event::kLoad, StartUp},
    {ControlId::cmdPrevious, Event::kClick, Previous},
    {ControlId::cmdNext, Event::kClick, Next},
    {ControlId::cmdClear, Event::kClick, Clear},
    {ControlId::mnuDataAdd, Event::kClick, Add},
    {ControlId::mnuDataBottom, Event::kClick, Bottom},
    {ControlId::mnuDataClear, Event::kClick, Clear},
    {ControlId::mnuDataDelete, Event::kClick, Delete},
    {ControlId::mnuDataReadDirectory, Event::kClick, ReadDirectory},
    {ControlId::mnuDataRecord, Event::kClick, Records},
    {ControlId::mnuDataTop, Event::kClick, Top},
    {ControlId::mnuDataUpdate, Event::kClick, Update},
    {ControlId::mnuDataReadDirectoryTree, Event::kClick, ReadDirectoryTree},
    {ControlId::mnuDataPlay, Event::kClick, PlayRecord},
    {ControlId::mnuDataDetails, Event::kClick, ShowRecordDetails},
    {ControlId::mnuDataRemoveMissing, Event::kClick, RemoveMissingRecords},
    {ControlId::mnuIndexFileName, Event::kClick, SelectFileNameIndex},
    {ControlId::mnuIndexFileSize, Event::kClick, SelectFileSizeIndex},
    {ControlId::mnuIndexQuality, Event::kClick, SelectQualityIndex},
    {ControlId::mnuIndexSource, Event::kClick, SelectSourceIndex},
    {ControlId::mnuIndexTrackTitle, Event::kClick, SelectTrackTitleIndex},
    {ControlId::mnuReportsFileList, Event::kClick, FileListReport},
    {ControlId::mnuReportsPrintCollection, Event::kClick, CollectionReport},
    {ControlId::mnuReportsExport, Event::kClick, ExportReport},
    {ControlId::mnuReportsDuplicates, Event::kClick, DuplicatesReport},
    {ControlId::mnuSearchFileName, Event::kClick, SearchFileName},
    {ControlId::mnuSearchTrackTitle, Event::kClick, SearchTrackTitle},
    {ControlId::mnuSearchList, Event::kClick, ShowListWindow},
    {ControlId::mnuAbout, Event::kClick, [](App& app) { About(app.toolkit); }},
    {ControlId::mnuQuit, Event::kClick, Quit},
});

}  // namespace

void Dispatch(App& app, ControlId control, Event event) {
  // A linear search over about thirty entries; if a pair were listed twice, only its first entry
  // would run.
  const auto binding = std::find_if(kBindings.begin(), kBindings.end(), [&](const Binding& b) {
    return b.control == control && b.event == event;
  });
  if (binding == kBindings.end()) return;
  // Not caught here, so an Error while starting up leaves Dispatch and is not shown in a box.
  if (event == Event::kLoad) {
    binding->command(app);
    return;
  }
  try {
    binding->command(app);
  } catch (const Error& error) {
    app.toolkit.MessageBox(ErrorMessage(error), BoxStyle::kOk, "Error");
  }
}

}  // namespace trovane
