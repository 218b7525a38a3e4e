#include "import/directory_import.h"

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "record_form/current_index.h"
#include "record_form/number_text.h"
#include "record_form/record_display.h"
#include "record_form/record_entry.h"
#include "catalogue/table.h"
#include "cp437.h"
#include "errors.h"
#include "import/file_facts.h"
#include "import/module_listing.h"

namespace trovane {
namespace {

constexpr std::size_t kStoredNameWidth = decltype(TrackRecord::FileName)::kWidth;

enum class Choice { kAdd, kSkip, kStop };

// Asks what to do with a name that is already catalogued.
Choice AskAboutDuplicate(Toolkit& toolkit, const std::string& name) {
  const Answer answer = toolkit.MessageBox(name + " is already in the database - add it again?",
                                        BoxStyle::kYesNoCancel, "Duplicate");
  if (answer == Answer::kYes) return Choice::kAdd;
  if (answer == Answer::kNo) return Choice::kSkip;
  const Answer exit = toolkit.MessageBox("Exit the Import Process?", BoxStyle::kYesNo, "Exit?");
  return exit == Answer::kYes ? Choice::kStop : Choice::kSkip;
}

// True when the catalogue already holds `stored_name`: the record the seek lands on, or the
// record buffer as it was when the seek finds nothing after the name.
bool IsCatalogued(App& app, const std::string& stored_name) {
  app.table->SeekKey(stored_name);
  if (!app.table->AtEnd()) app.table->RetrieveRecord(app.record.Bytes());
  return CompareText(app.record.FileName.View(), stored_name) == 0;
}

// Reads one file's facts into the form and stores the form as a new record.
void AddFile(App& app, const std::string& path) {
  Toolkit& form = app.toolkit;
  form.SetText(ControlId::txtTrackTitle, ReadModuleFile(path, app.facts));
  form.SetText(ControlId::txtFileDate, DateText(app.facts));
  form.SetText(ControlId::txtFileTime, TimeText(app.facts));
  form.SetText(ControlId::txtFileSize, SizeText(app.facts.Size));
  FormToRecord(app);
  app.table->InsertRecord(app.record.Bytes());
}

// Keeps the import's inserts grouped, and commits them however the import ends.
class InsertGroup {
 public:
  explicit InsertGroup(Table& table) : table_(table) { table_.BeginGroup(); }
  ~InsertGroup() {
    try {
      table_.EndGroup();
    } catch (const Error&) {
      // Only reached while another error is on its way out; that one is reported.
    }
  }
  void End() { table_.EndGroup(); }
  InsertGroup(const InsertGroup&) = delete;
  InsertGroup& operator=(const InsertGroup&) = delete;

 private:
  Table& table_;
};

// The catalogue failed part way (a full disk, a failing device): the inserts it had not
// committed yet are lost with it. The error then says how far the import got, so the user knows
// what to import again.
Error WithWhatIsStored(const Error& error, const std::vector<std::string>& added,
                       std::int64_t committed, const std::string& handling) {
  std::string stored = committed == 0   ? std::string("No file of this import is stored")
                       : committed == 1 ? std::string("1 file of this import is stored")
                                        : SizeText(static_cast<std::int32_t>(committed)) +
                                              " files of this import are stored";
  const std::string& first_lost =
      committed < static_cast<std::int64_t>(added.size()) ? added[committed] : handling;
  if (!first_lost.empty()) stored += "; " + first_lost + " and the files after it are not";
  return error.WithNote(error.note().empty() ? stored : error.note() + "\n" + stored);
}

// Asks about, reads and stores each listed file in turn.
ImportEnd ImportListed(App& app, const std::string& directory) {
  std::vector<std::string> added;  // the names inserted, in order
  std::string handling;            // the name in hand when the catalogue failed
  ImportEnd end = ImportEnd::kDone;
  try {
    InsertGroup group(*app.table);
    for (const std::string& file_name : app.import_names) {
      const std::string name = LocaleToCp437(file_name);
      handling = name;
      const std::string stored_name = name.substr(0, kStoredNameWidth);
      app.toolkit.SetText(ControlId::txtFileName, stored_name);
      app.toolkit.Refresh();
      if (IsCatalogued(app, stored_name)) {
        const Choice choice = AskAboutDuplicate(app.toolkit, name);
        if (choice == Choice::kStop) {
          end = ImportEnd::kStopped;
          break;
        }
        if (choice == Choice::kSkip) continue;
      }
      const std::string path = directory + file_name;
      try {
        AddFile(app, path);
        added.push_back(name);
      } catch (const Error& error) {
        // One file that cannot be catalogued is no reason to leave the others out. The box
        // names it, also when the table refused its record, an error that knows no file.
        if (error.kind() != ErrorKind::kFile && error.kind() != ErrorKind::kRecord) throw;
        const Error named = error.path().empty() ? error.WithPath(path) : error;
        app.toolkit.MessageBox(ErrorMessage(named), BoxStyle::kOk, "Error");
      }
    }
    handling.clear();
    group.End();
  } catch (const Error& error) {
    if (error.kind() != ErrorKind::kCatalogue) throw;
    // The group has ended by now, so the count is final. The catalogue's own errors do not know
    // its path.
    const Error named = error.path().empty() ? error.WithPath(app.catalogue_path) : error;
    throw WithWhatIsStored(named, added, app.table->GroupInsertsCommitted(), handling);
  }
  return end;
}

// Imports `names`, files of the directory that `directory` (ending in '/', or empty for the
// current directory) names.
ImportEnd ImportFiles(App& app, const std::string& directory, std::vector<std::string> names) {
  app.import_names = std::move(names);
  UseIndexCaptionOnChange(app, CatalogueIndex::kFileName);
  if (app.import_names.empty()) return ImportEnd::kDone;
  // The form then holds one file's name beside the last added file's facts and the form's
  // other fields: shown as it stands, an Update would write that mixture into whichever record
  // the table stands on. So the import ends on that record, however it ends.
  ImportEnd end = ImportEnd::kDone;
  try {
    end = ImportListed(app, directory);
  } catch (...) {
    ShowTableRecord(app);
    throw;
  }
  ShowTableRecord(app);
  return end;
}

// Imports the one module file at `path`, as a directory's file is imported.
ImportEnd ImportFile(App& app, const std::string& path) {
  const auto slash = path.find_last_of('/');
  const std::string directory = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (!IsModuleFileName(name)) {
    Throw(ErrorKind::kFile, ErrorCode::kBadFileName, path);
  }
  return ImportFiles(app, directory, {std::move(name)});
}

}  // namespace

ImportEnd ImportDirectory(App& app, std::string directory) {
  if (directory.empty() || directory.back() != '/') directory += '/';
  std::vector<std::string> names = ListModuleFiles(directory);
  return ImportFiles(app, directory, std::move(names));
}

ImportEnd ImportPath(App& app, const std::string& path) {
  struct stat entry {};
  if (stat(path.c_str(), &entry) == 0 && !S_ISDIR(entry.st_mode)) return ImportFile(app, path);
  return ImportDirectory(app, path);
}

void ReadDirectory(App& app) {
  const std::string answer = app.toolkit.InputBox("", "IMPORT", "");
  if (answer.empty()) return;
  ImportDirectory(app, Cp437ToLocale(answer));
}

void StartUpImport(App& app, const std::vector<std::string>& paths) {
  for (const std::string& path : paths) {
    if (path.find_first_not_of(" \t") == std::string::npos) continue;  // names nothing
    try {
      if (ImportPath(app, path) == ImportEnd::kStopped) return;
    } catch (const Error& error) {
      app.toolkit.MessageBox(ErrorMessage(error), BoxStyle::kOk, "Error");
      // A catalogue that cannot take this import cannot take the next one either.
      if (error.kind() == ErrorKind::kCatalogue) return;
    }
  }
}

}  // namespace trovane
