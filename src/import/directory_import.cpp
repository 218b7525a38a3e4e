#include "import/directory_import.h"

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "catalogue/table.h"
#include "cp437.h"
#include "errors.h"
#include "import/file_facts.h"
#include "import/module_listing.h"
#include "record_form/current_index.h"
#include "record_form/number_text.h"
#include "record_form/record_display.h"
#include "record_form/record_entry.h"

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

// One import, over the listings of one or more paths.
struct ImportRun {
  ModuleNameRule rule;             // the module library's extensions, asked once
  std::vector<std::string> added;  // the names inserted, in order
  std::string handling;            // the name in hand when the catalogue failed
  bool listed_any = false;         // a file was listed, so the form no longer shows what it did
};

// A file or a directory that cannot be read is no reason to leave the others out. The box
// names it, also when the table refused a record, an error that knows no file.
void ReportFileError(App& app, const Error& error, const std::string& path) {
  const Error named = error.path().empty() ? error.WithPath(path) : error;
  app.toolkit.MessageBox(ErrorMessage(named), BoxStyle::kOk, "Error");
}

// Asks about, reads and stores each file of app.import_paths in turn.
ImportEnd ImportListed(App& app, ImportRun& run) {
  for (const std::string& path : app.import_paths) {
    const std::string name = LocaleToCp437(FileNameOf(path));
    run.handling = name;
    const std::string stored_name = name.substr(0, kStoredNameWidth);
    app.toolkit.SetText(ControlId::txtFileName, stored_name);
    app.toolkit.Refresh();
    if (IsCatalogued(app, stored_name)) {
      const Choice choice = AskAboutDuplicate(app.toolkit, name);
      if (choice == Choice::kStop) return ImportEnd::kStopped;
      if (choice == Choice::kSkip) continue;
    }
    try {
      AddFile(app, path);
      run.added.push_back(name);
    } catch (const Error& error) {
      if (error.kind() != ErrorKind::kFile && error.kind() != ErrorKind::kRecord) throw;
      ReportFileError(app, error, path);
    }
  }
  run.handling.clear();
  return ImportEnd::kDone;
}

// Lists what `path` names: one module file (a name that is not a module file's is "Bad file
// name"), or the module files of a directory or its tree. The screen keeps answering while a
// large tree is listed.
void ListPath(App& app, const ModuleNameRule& rule, const std::string& path, ListingDepth depth,
              ModuleListing& listing) {
  struct stat entry {};
  if (stat(path.c_str(), &entry) == 0 && !S_ISDIR(entry.st_mode)) {
    if (!rule.Matches(FileNameOf(path))) Throw(ErrorKind::kFile, ErrorCode::kBadFileName, path);
    listing.paths.push_back(path);
    return;
  }
  ListModuleFiles(path, depth, rule, listing, [&app](std::size_t) {
    app.toolkit.Refresh();
    return true;
  });
}

// Lists each path in turn and imports what it lists, all in one group of inserts.
ImportEnd ImportEach(App& app, ImportRun& run, const std::vector<std::string>& paths,
                     ListingDepth depth) {
  ImportEnd end = ImportEnd::kDone;
  try {
    InsertGroup group(*app.table);
    for (const std::string& path : paths) {
      ModuleListing listing;
      try {
        ListPath(app, run.rule, path, depth, listing);
      } catch (const Error& error) {
        if (error.kind() != ErrorKind::kFile) throw;
        ReportFileError(app, error, path);
        continue;
      }
      UseIndexCaptionOnChange(app, CatalogueIndex::kFileName);
      for (const Error& error : listing.unreadable)
        ReportFileError(app, error, path);
      app.import_paths = std::move(listing.paths);
      run.listed_any = run.listed_any || !app.import_paths.empty();
      if (listing.stopped || ImportListed(app, run) == ImportEnd::kStopped) {
        end = ImportEnd::kStopped;
        break;
      }
    }
    run.handling.clear();
    group.End();
  } catch (const Error& error) {
    if (error.kind() != ErrorKind::kCatalogue) throw;
    // The group has ended by now, so the count is final. The catalogue's own errors do not know
    // its path.
    const Error named = error.path().empty() ? error.WithPath(app.catalogue_path) : error;
    throw WithWhatIsStored(named, run.added, app.table->GroupInsertsCommitted(), run.handling);
  }
  return end;
}

}  // namespace

ImportEnd ImportPaths(App& app, const std::vector<std::string>& paths, ListingDepth depth) {
  ImportRun run;
  // Once a file is listed, the form holds one file's name beside the last added file's facts
  // and the form's other fields: shown as it stands, an Update would write that mixture into
  // whichever record the table stands on. So the import ends on that record, however it ends.
  ImportEnd end = ImportEnd::kDone;
  try {
    end = ImportEach(app, run, paths, depth);
  } catch (...) {
    if (run.listed_any) ShowTableRecord(app);
    throw;
  }
  if (run.listed_any) ShowTableRecord(app);
  return end;
}

ImportEnd ImportDirectory(App& app, std::string directory) {
  return ImportPaths(app, {std::move(directory)}, ListingDepth::kDirectory);
}

void ReadDirectory(App& app) {
  const std::string answer = app.toolkit.InputBox("", "IMPORT", "");
  if (answer.empty()) return;
  ImportPaths(app, {Cp437ToLocale(answer)}, ListingDepth::kDirectory);
}

void ReadDirectoryTree(App& app) {
  const std::string answer = app.toolkit.InputBox("", "IMPORT TREE", "");
  if (answer.empty()) return;
  ImportPaths(app, {Cp437ToLocale(answer)}, ListingDepth::kTree);
}

void StartUpImport(App& app, const std::vector<std::string>& paths, ListingDepth depth) {
  std::vector<std::string> named;
  for (const std::string& path : paths) {
    // A blank argument names nothing.
    if (path.find_first_not_of(" \t") != std::string::npos) named.push_back(path);
  }
  if (named.empty()) return;
  try {
    ImportPaths(app, named, depth);
  } catch (const Error& error) {
    app.toolkit.MessageBox(ErrorMessage(error), BoxStyle::kOk, "Error");
  }
}

}  // namespace trovane
