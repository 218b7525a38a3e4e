#include "import/directory_import.h"

#include <string>

#include "browse/current_index.h"
#include "browse/number_text.h"
#include "browse/record_display.h"
#include "browse/record_entry.h"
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
  const int answer = toolkit.MessageBox(name + " is already in the database - add it again?",
                                        kStyleYesNoCancel, "Duplicate");
  if (answer == kAnswerYes) return Choice::kAdd;
  if (answer == kAnswerNo) return Choice::kSkip;
  const int exit = toolkit.MessageBox("Exit the Import Process?", kStyleYesNo, "Exit?");
  return exit == kAnswerYes ? Choice::kStop : Choice::kSkip;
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

// Asks about, reads and stores each listed file in turn.
void ImportListed(App& app, const std::string& directory) {
  InsertGroup group(*app.table);
  for (const std::string& file_name : app.import_names) {
    const std::string name = LocaleToCp437(file_name);
    const std::string stored_name = name.substr(0, kStoredNameWidth);
    app.toolkit.SetText(ControlId::txtFileName, stored_name);
    app.toolkit.Refresh();
    if (IsCatalogued(app, stored_name)) {
      const Choice choice = AskAboutDuplicate(app.toolkit, name);
      if (choice == Choice::kStop) break;
      if (choice == Choice::kSkip) continue;
    }
    const std::string path = directory + file_name;
    try {
      AddFile(app, path);
    } catch (const Error& error) {
      // One file that cannot be catalogued is no reason to leave the others out. The box names
      // it, also when the table refused its record, an error that knows no file.
      if (error.kind() != ErrorKind::kFile && error.kind() != ErrorKind::kRecord) throw;
      const Error named =
          error.path().empty() ? Error(error.kind(), error.what(), path) : error;
      app.toolkit.MessageBox(ErrorMessage(named), kStyleOk, "Error");
    }
  }
  group.End();
}

}  // namespace

void ImportDirectory(App& app, std::string directory) {
  if (directory.empty() || directory.back() != '/') directory += '/';
  app.import_names = ListModuleFiles(directory);
  UseIndex(app, "FileName", "File Name");
  if (app.import_names.empty()) return;
  // The form then holds one file's name beside the last added file's facts and the form's
  // other fields: shown as it stands, an Update would write that mixture into whichever record
  // the table stands on. So the import ends on that record, however it ends.
  try {
    ImportListed(app, directory);
  } catch (...) {
    ShowTableRecord(app);
    throw;
  }
  ShowTableRecord(app);
}

void ReadDirectory(App& app) {
  const std::string answer = app.toolkit.InputBox("", "IMPORT", "");
  if (answer.empty()) return;
  ImportDirectory(app, Cp437ToLocale(answer));
}

void StartUpImport(App& app, const std::string& directory) {
  try {
    ImportDirectory(app, directory);
  } catch (const Error& error) {
    app.toolkit.MessageBox(ErrorMessage(error), kStyleOk, "Error");
  }
}

}  // namespace trovane
