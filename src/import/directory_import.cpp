#include "import/directory_import.h"

#include <sys/stat.h>

#include <chrono>
#include <map>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "catalogue/archive_member.h"
#include "catalogue/record_facts.h"
#include "catalogue/table.h"
#include "blank_text.h"
#include "cp437.h"
#include "errors.h"
#include "import/analysis_pipeline.h"
#include "import/archive_names.h"
#include "import/archive_reader.h"
#include "import/catalogue_match.h"
#include "import/file_facts.h"
#include "import/import_status.h"
#include "import/module_listing.h"
#include "record_form/current_index.h"
#include "record_form/number_text.h"
#include "record_form/record_display.h"
#include "record_form/number_reading.h"

namespace trovane {
namespace {

constexpr std::size_t kStoredNameWidth = decltype(TrackRecord::FileName)::kWidth;
// How long the import waits for the workers' next result before it looks at the screen, the
// signals and the Escape key again.
constexpr std::chrono::milliseconds kResultWait{30};
// The progress line is made at most this often: the screen shows no more than that anyway.
constexpr std::chrono::milliseconds kProgressEvery{33};
// Files per second are shown once the import has run this long, when the figure means something.
constexpr std::chrono::milliseconds kRateAfter{500};

using Clock = std::chrono::steady_clock;

enum class Choice { kAdd, kSkip, kStop };

// One import, over the listings of one or more paths.
struct ImportRun {
  ModuleNameRule rule;             // the module library's extensions, asked once
  std::vector<std::string> added;  // the names inserted, in order
  std::string handling;            // the name in hand when the catalogue failed
  bool listed_any = false;         // a file was listed, so the form no longer shows what it did
  bool listing_done = false;       // a path was listed: the import has a result to show
  bool stopped = false;            // the user stopped the import
  // A directory listed without its tree held no module file but subdirectories.
  bool only_subdirectories = false;
  ImportCounts counts;
  std::int64_t listed = 0;  // files listed so far, over every path
  // Answers the user gave for the rest of this import.
  bool yes_to_all = false;
  bool no_to_all = false;
  bool skip_errors = false;
  // What every added file takes from the form as the form showed it when the import began, so
  // that a directory can be tagged, and so that the files before it never hand their facts on:
  // Source, Notes and Quality, and the counts and play time of a file the module library cannot
  // read. Read into a record at the first add, so that a quality that does not read stops the
  // import there and not before a question.
  std::string source;
  std::string notes;
  std::string quality;
  std::string patterns;
  std::string instruments;
  std::string play_time;
  std::optional<TrackRecord> from_form;
  Clock::time_point started = Clock::now();
  std::optional<Clock::time_point> progress_shown;
};

// Asks what to do with a name that is already catalogued, unless an answer for the rest of the
// import was given.
Choice AskAboutDuplicate(Toolkit& toolkit, const std::string& name, ImportRun& run) {
  if (run.yes_to_all) return Choice::kAdd;
  if (run.no_to_all) return Choice::kSkip;
  const Answer answer = toolkit.MessageBox(name + " is already in the database - add it again?",
                                           BoxStyle::kYesNoCancelAll, "Duplicate");
  switch (answer) {
    case Answer::kYesToAll:
      run.yes_to_all = true;
      return Choice::kAdd;
    case Answer::kYes:
      return Choice::kAdd;
    case Answer::kNoToAll:
      run.no_to_all = true;
      return Choice::kSkip;
    case Answer::kNo:
      return Choice::kSkip;
    default:
      break;
  }
  const Answer exit = toolkit.MessageBox("Exit the Import Process?", BoxStyle::kYesNo, "Exit?");
  return exit == Answer::kYes ? Choice::kStop : Choice::kSkip;
}

// Asks whether to add a file whose name is catalogued already, first showing which file it is
// about (unless an answer for the rest of the import was given). None when it is to be added;
// else how the import goes on, the file counted as skipped when declined.
template <typename ShowFile>
std::optional<Choice> DeclinedAddingAgain(App& app, ImportRun& run, const std::string& name,
                                          ShowFile&& show_file) {
  if (!run.yes_to_all && !run.no_to_all) show_file();
  const Choice choice = AskAboutDuplicate(app.toolkit, name, run);
  if (choice == Choice::kStop) {
    run.stopped = true;
    return Choice::kStop;
  }
  if (choice == Choice::kSkip) {
    ++run.counts.skipped;
    return Choice::kSkip;
  }
  return std::nullopt;
}

// Escape pressed during the import: asked first, since a stray key must not end an import of
// hours. True when the user chose to stop.
bool StopAsked(App& app, ImportRun& run) {
  if (!app.toolkit.TakeStopRequest()) return false;
  if (app.toolkit.MessageBox("Stop the import?", BoxStyle::kYesNo, "Stop") != Answer::kYes) {
    return false;
  }
  run.stopped = true;
  return true;
}

// What the catalogue keeps beside the record of a module: none for a file the module library
// cannot read.
std::optional<RecordFacts> RecordFactsOf(const ModuleFacts& module) {
  if (!module.opened) return std::nullopt;
  return RecordFacts{module.format,       module.format_name,  module.tracker,
                     module.artist,       module.channels,     module.subsongs,
                     module.total_ms,     module.full_title,   module.message,
                     module.sample_names, module.instrument_names, module.text_cut};
}

// The side fields of a file's record: where it is, the hash of its bytes and its module facts.
SideFields SideOf(const std::string& absolute_path, const AnalysisResult& result) {
  SideFields side{absolute_path, result.hash.bytes, {}};
  SetRecordFacts(side, RecordFactsOf(result.module));
  return side;
}

// Writes what a file says of itself into its record: size, date, time and title, and a
// module's counts and play time. The rest (name, Source, Notes, Quality, and the counts of a
// file the module library cannot read) is left as the record holds it.
void TakeFileFacts(const AnalysisResult& result, TrackRecord& record) {
  const ModuleFacts& module = result.module;
  record.FileSize = result.facts.Size;
  record.FileDate.Set(DateText(result.facts));
  record.FileTime.Set(TimeText(result.facts));
  record.TrackTitle.Set(module.opened || module.recognised ? module.title : result.header_title);
  // A damaged module's counts and time are unknown: nothing is better than another file's.
  if (module.opened || module.recognised) {
    record.Patterns.Set(module.patterns);
    record.Instruments.Set(module.instruments);
    record.PlayTime.Set(module.play_time);
  }
}

// A file no module format knows and that is not named as a MOD is no module: a text file
// named readme.xm, random bytes named random.it.
bool NotAModule(const AnalysisResult& result, std::string_view file_name) {
  return result.outcome == AnalysisResult::Outcome::kRead && !result.module.opened &&
         !result.module.recognised && !IsModFileName(file_name);
}

bool Damaged(const AnalysisResult& result) {
  return result.outcome == AnalysisResult::Outcome::kRead && !result.module.opened &&
         result.module.recognised;
}

// What the form gave at the import's start, as every added file's record begins. Throws as the
// form's own reading does when the quality is not a number in its range.
TrackRecord RecordFromForm(const ImportRun& run) {
  TrackRecord record;
  record.Patterns.Set(run.patterns);
  record.Instruments.Set(run.instruments);
  record.PlayTime.Set(run.play_time);
  record.Source.Set(run.source);
  record.Notes.Set(run.notes);
  record.Quality = ReadQuality(run.quality);
  return record;
}

// The stored record becomes the record on show, with its path on the row below the form.
void ShowStored(App& app, const TrackRecord& record, const std::string& absolute_path) {
  app.record = record;
  app.record_path = absolute_path;
  RecordToForm(app, PathLookUp::kJustRead);
}

// Stores one analysed file as a new record: its name and its own facts over what the form gave
// at the import's start. A module gives its own title and counts; any other file its first
// bytes and the form's counts.
void AddFile(App& app, ImportRun& run, const AnalysisResult& result, const std::string& name,
             const std::string& absolute_path) {
  if (!run.from_form) run.from_form = RecordFromForm(run);
  TrackRecord record = *run.from_form;
  record.FileName.Set(name.substr(0, kStoredNameWidth));
  TakeFileFacts(result, record);
  app.table->InsertRecord(record.Bytes(), SideOf(absolute_path, result));
  ShowStored(app, record, absolute_path);
}

// Finds the record of a file catalogued at another path that is gone, and makes it follow the
// file: the file's name, facts and path, Source, Notes and Quality kept. False when there is
// none, nothing written.
bool MoveFile(App& app, const AnalysisResult& result, const std::string& name,
              const std::string& absolute_path) {
  TrackRecord record;
  if (!FindMovedRecord(*app.table, result.hash.bytes, result.facts.Size, record)) return false;
  record.FileName.Set(name.substr(0, kStoredNameWidth));
  TakeFileFacts(result, record);
  app.table->UpdateRecord(record.Bytes(), SideOf(absolute_path, result));
  ShowStored(app, record, absolute_path);
  return true;
}

// Brings the record of a catalogued file that has changed up to date: what the file says of
// itself and its hash. Source, Notes and Quality are the user's and stay, and so do the counts
// of a file that is not a module. False when no record has the path any more (another program
// removed it meanwhile).
bool UpdateFile(App& app, const AnalysisResult& result, const std::string& absolute_path) {
  if (!app.table->SeekPath(absolute_path)) return false;
  TrackRecord record;
  app.table->RetrieveRecord(record.Bytes());
  TakeFileFacts(result, record);
  app.table->UpdateRecord(record.Bytes(), SideOf(absolute_path, result));
  ShowStored(app, record, absolute_path);
  return true;
}

// Keeps the import's inserts grouped, and commits them however the import ends.
class InsertGroupScope {
 public:
  explicit InsertGroupScope(Table& table) : table_(table) { table_.BeginGroup(); }
  ~InsertGroupScope() {
    try {
      table_.EndGroup();
    } catch (const Error&) {
      // Only reached while another error is on its way out; that one is reported.
    }
  }
  void End() { table_.EndGroup(); }
  InsertGroupScope(const InsertGroupScope&) = delete;
  InsertGroupScope& operator=(const InsertGroupScope&) = delete;

 private:
  Table& table_;
};

// The catalogue failed part way (a full disk, a failing device): what it had committed is
// stored. What it had not may be lost, or may be stored after all: a failed fsync leaves the
// writes in the log, and the next opening of the catalogue finds them. So the error says which
// files are surely stored and from which one on nobody can tell, so the user knows what to
// import again; a second import adds only what is missing.
Error WithWhatIsStored(const Error& error, const std::vector<std::string>& added,
                       std::int64_t committed, const std::string& handling) {
  const std::string& first_unsure =
      committed < static_cast<std::int64_t>(added.size()) ? added[committed] : handling;
  std::string stored;
  if (first_unsure.empty()) {
    stored = committed == 0   ? std::string("No file of this import is stored")
             : committed == 1 ? std::string("1 file of this import is stored")
                              : SizeText(static_cast<std::int32_t>(committed)) +
                                    " files of this import are stored";
  } else {
    stored = committed == 0   ? std::string("From ")
             : committed == 1 ? std::string("The first file of this import is stored; from ")
                              : "The first " + SizeText(static_cast<std::int32_t>(committed)) +
                                    " files of this import are stored; from ";
    stored += first_unsure + " on, files may or may not be stored: importing again settles it";
  }
  return error.WithNote(error.note().empty() ? stored : error.note() + "\n" + stored);
}

// A catalogue opened read-only would refuse the first file only after the user has named a
// directory, waited for its listing and answered its questions: refused before any of that.
void RefuseReadOnlyCatalogue(const App& app) {
  if (app.table->WhyReadOnly()) throw *app.table->WhyReadOnly();
}

// A file or a directory that cannot be read is no reason to leave the others out. The box
// names it, also when the table refused a record, an error that knows no file. Once the user
// has chosen to skip errors, the rest of the import reports none.
void ReportFileError(App& app, ImportRun& run, const Error& error, const std::string& path) {
  if (run.skip_errors) return;
  const Error named = error.path().empty() ? error.WithPath(path) : error;
  if (app.toolkit.MessageBox(ErrorMessage(named), BoxStyle::kOkSkipErrors, "Error") ==
      Answer::kSkipErrors) {
    run.skip_errors = true;
  }
}

// "Importing 12 of 340: name" on the status line, at most about 30 times a second; `at_once`
// when a box is about to ask about this file, and the screen under it must say which.
void ShowImporting(App& app, ImportRun& run, std::size_t at, std::size_t of,
                   std::string_view name, bool at_once = false) {
  const Clock::time_point now = Clock::now();
  if (!at_once && run.progress_shown && now - *run.progress_shown < kProgressEvery) return;
  run.progress_shown = now;
  const auto elapsed = now - run.started;
  const double seconds = std::chrono::duration<double>(elapsed).count();
  const double rate =
      elapsed >= kRateAfter ? static_cast<double>(run.counts.handled()) / seconds : 0;
  app.toolkit.ShowProgress(ImportingText(static_cast<std::int64_t>(at),
                                         static_cast<std::int64_t>(of), name, rate));
}

// One listed file as the import holds it while its analysis runs.
struct ListedFile {
  std::string absolute_path;  // what its record's Path holds
  bool catalogued = false;    // a record has that path
};

// A path that was not catalogued when it was listed, and that another program running an import
// too has catalogued since: the file is handled as one catalogued before, never asked about or
// added twice. Nothing when no record has the path; else what was done, counted.
std::optional<Choice> CataloguedMeanwhile(App& app, ImportRun& run, const AnalysisResult& result,
                                          const std::string& absolute_path) {
  TrackRecord found;
  const std::optional<KnownStamp> known = FindByPath(*app.table, absolute_path, found);
  if (!known) return std::nullopt;
  if (result.error || (known->size == result.facts.Size && known->date == DateText(result.facts) &&
                       known->time == TimeText(result.facts))) {
    ++run.counts.skipped;
    return Choice::kSkip;
  }
  if (!UpdateFile(app, result, absolute_path)) return std::nullopt;
  ++run.counts.updated;
  return Choice::kAdd;
}

// Asks about and stores one file whose analysis has arrived, by the rules in order: a file
// catalogued by its path is skipped when unchanged and brought up to date when changed; else a
// name that matches a record's is asked about; else the file is added. Kept as one step so that
// every way out of it counts the file once.
Choice ImportOne(App& app, ImportRun& run, const AnalysisResult& result, const ListedFile& file,
                 std::size_t listed) {
  const std::string_view file_name = FileNameOf(result.path);
  ShowImporting(app, run, result.index + 1, listed, file_name);
  // Before a box about this file: rows 23 and 24 name it, not a file shown earlier.
  const auto show_file_asked_about = [&] {
    ShowImporting(app, run, result.index + 1, listed, file_name, true);
    app.toolkit.SetPathRow(file.absolute_path);
  };
  if (result.outcome == AnalysisResult::Outcome::kUnchanged) {
    ++run.counts.skipped;
    app.toolkit.Refresh();
    return StopAsked(app, run) ? Choice::kStop : Choice::kSkip;
  }
  // Left out without a word: a collection holds many such files beside its modules.
  if (!file.catalogued && NotAModule(result, file_name)) {
    ++run.counts.not_modules;
    app.toolkit.Refresh();
    return StopAsked(app, run) ? Choice::kStop : Choice::kSkip;
  }
  const std::string name = LocaleToCp437(file_name);
  run.handling = name;
  app.toolkit.SetText(ControlId::txtFileName, name.substr(0, kStoredNameWidth));
  app.toolkit.Refresh();
  if (StopAsked(app, run)) return Choice::kStop;
  bool update = file.catalogued;
  try {
    if (!update && result.outcome == AnalysisResult::Outcome::kRead &&
        MoveFile(app, result, name, file.absolute_path)) {
      ++run.counts.moved;
      return Choice::kAdd;
    }
  } catch (const Error& error) {
    if (error.kind() != ErrorKind::kFile && error.kind() != ErrorKind::kRecord) throw;
    // The new path, taken meanwhile by another program's import.
    if (error.code() == ErrorCode::kDuplicate) {
      if (const std::optional<Choice> done =
              CataloguedMeanwhile(app, run, result, file.absolute_path)) {
        return *done;
      }
    }
    ++run.counts.not_read;
    ReportFileError(app, run, error, result.path);
    return Choice::kSkip;
  }
  if (!update && NameIsCatalogued(*app.table, name, app.record)) {
    if (const std::optional<Choice> done =
            CataloguedMeanwhile(app, run, result, file.absolute_path)) {
      return *done;
    }
    if (const std::optional<Choice> declined =
            DeclinedAddingAgain(app, run, name, show_file_asked_about)) {
      return *declined;
    }
  }
  if (result.error) {
    ++run.counts.not_read;
    if (!run.skip_errors) show_file_asked_about();
    ReportFileError(app, run, *result.error, result.path);
    return Choice::kSkip;
  }
  try {
    if (update && UpdateFile(app, result, file.absolute_path)) {
      ++run.counts.updated;
    } else {
      try {
        AddFile(app, run, result, name, file.absolute_path);
      } catch (const Error& error) {
        if (error.code() != ErrorCode::kDuplicate) throw;
        if (const std::optional<Choice> done =
                CataloguedMeanwhile(app, run, result, file.absolute_path)) {
          return *done;
        }
        throw;
      }
      run.added.push_back(name);
      ++(Damaged(result) ? run.counts.damaged : run.counts.added);
    }
  } catch (const Error& error) {
    if (error.kind() != ErrorKind::kFile && error.kind() != ErrorKind::kRecord) throw;
    ++run.counts.not_read;
    if (!run.skip_errors) show_file_asked_about();
    ReportFileError(app, run, error, result.path);
    return Choice::kSkip;
  }
  return Choice::kAdd;
}

// Reads each listed file on the workers and asks about and stores each in the
// listing's order. A file whose path is catalogued goes to the workers with its record's size,
// date and time, so an unchanged one is never read. Between results the screen is refreshed,
// so it keeps answering while a slow file is read.
// `paths` are the listing's paths as the file system's bytes, `absolute_paths` the same as their
// records keep them.
ImportEnd ImportListed(App& app, ImportRun& run, std::vector<std::string> paths,
                       std::vector<std::string> absolute_paths) {
  std::vector<AnalysisJob> jobs;
  std::vector<ListedFile> files;
  jobs.reserve(paths.size());
  files.reserve(paths.size());
  TrackRecord found;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    std::optional<KnownStamp> known = FindByPath(*app.table, absolute_paths[i], found);
    files.push_back({std::move(absolute_paths[i]), known.has_value()});
    jobs.push_back({std::move(paths[i]), std::move(known)});
    app.toolkit.Refresh();
    if (StopAsked(app, run)) return ImportEnd::kStopped;
  }
  const std::size_t listed = jobs.size();
  AnalysisPipeline pipeline(std::move(jobs));
  AnalysisResult result;
  for (;;) {
    const AnalysisPipeline::Status status = pipeline.Next(result, kResultWait);
    if (status == AnalysisPipeline::Status::kFinished) break;
    if (status == AnalysisPipeline::Status::kWaiting) {
      app.toolkit.Refresh();
      if (StopAsked(app, run)) return ImportEnd::kStopped;
      continue;
    }
    if (ImportOne(app, run, result, files[result.index], listed) == Choice::kStop) {
      return ImportEnd::kStopped;
    }
  }
  run.handling.clear();
  return ImportEnd::kDone;
}

// Each listed path as its record keeps it: absolute and normalised. The current directory is
// asked once, and only when a path is relative.
std::vector<std::string> AbsolutePaths(const std::vector<std::string>& paths) {
  std::vector<std::string> absolute;
  absolute.reserve(paths.size());
  std::optional<std::string> current;
  for (const std::string& path : paths) {
    if (!path.empty() && path.front() == '/') {
      absolute.push_back(NormalisedAbsolutePath(path, "/"));
      continue;
    }
    if (!current) current = NormalisedAbsolutePath(".");
    absolute.push_back(NormalisedAbsolutePath(path, *current));
  }
  return absolute;
}

// The record of one member of an archive, as the catalogue holds it.
struct KnownMember {
  std::int64_t row = 0;
  KnownStamp stamp;
  ArchiveMember where;
};

// Every record of a member of `archive`, by the member's key. The table's position is where
// it was before.
std::map<std::string, KnownMember> MembersOf(Table& table, const std::string& archive) {
  std::map<std::string, KnownMember> members;
  const std::int64_t was_on = table.CurrentRowId();
  TrackRecord record;
  for (const std::int64_t row : table.RowsWithPlainText(archive)) {
    if (!table.MoveToRowId(row)) continue;
    const std::optional<ArchiveMember> where = ArchiveMemberOf(table.RetrieveSideFields());
    if (!where || where->archive != archive) continue;
    table.RetrieveRecord(record.Bytes());
    KnownStamp stamp{record.FileSize, std::string(TrimTrailingBlanks(record.FileDate.View())),
                     std::string(TrimTrailingBlanks(record.FileTime.View()))};
    members[where->member] = {row, std::move(stamp), *where};
  }
  if (was_on != 0) table.MoveToRowId(was_on);
  return members;
}

// An archive whose size and modification time are those its members' records were read at is
// unchanged: nothing in it needs reading.
bool ArchiveUnchanged(const std::map<std::string, KnownMember>& members, std::int64_t size,
                      std::int64_t mtime_ns) {
  if (members.empty()) return false;
  for (const auto& [key, known] : members) {
    if (known.where.archive_size != size || known.where.archive_time != mtime_ns) return false;
  }
  return true;
}

// The side fields of a member's record: no path of its own, the hash of its bytes, its module
// facts and where it is.
SideFields MemberSide(const AnalysisResult& result, const ArchiveMember& where) {
  SideFields side{std::nullopt, result.hash.bytes, {}};
  SetRecordFacts(side, RecordFactsOf(result.module));
  SetArchiveMember(side, where);
  return side;
}

void ShowStoredMember(App& app, const TrackRecord& record, const ArchiveMember& where) {
  app.record = record;
  ForgetRecordPlace(app);
  app.record_archive = where.archive;
  app.record_member = where.member;
  RecordToForm(app);
}

// A member's entry as a file's: its size, and its date and time, or the archive's when the
// header gives none.
void MemberFacts(const ArchiveEntry& entry, std::uint64_t size, std::int64_t archive_mtime_ns,
                 const std::string& shown, FileFacts& facts) {
  struct stat st {};
  st.st_mode = S_IFREG | 0644;
  st.st_size = static_cast<off_t>(size);
  st.st_mtim.tv_sec = entry.has_time ? static_cast<time_t>(entry.mtime)
                                     : static_cast<time_t>(archive_mtime_ns / 1'000'000'000);
  SetFileFacts(st, shown, facts);
}

// Stores one member that was read, by the import's rules: its record (by archive and member)
// brought up to date; else a name that matches a record's asked about; else added.
Choice ImportMember(App& app, ImportRun& run, const AnalysisResult& result,
                    const ArchiveMember& where, const KnownMember* known) {
  const std::string name = LocaleToCp437(FileNameOf(where.member));
  const std::string shown = ArchiveMemberText(where.archive, where.member);
  run.handling = name;
  app.toolkit.SetText(ControlId::txtFileName, name.substr(0, kStoredNameWidth));
  try {
    if (known != nullptr) {
      if (!app.table->MoveToRowId(known->row)) return Choice::kSkip;
      TrackRecord record;
      app.table->RetrieveRecord(record.Bytes());
      TakeFileFacts(result, record);
      app.table->UpdateRecord(record.Bytes(), MemberSide(result, where));
      ShowStoredMember(app, record, where);
      ++run.counts.updated;
      return Choice::kAdd;
    }
    if (NameIsCatalogued(*app.table, name, app.record)) {
      const auto show_member_asked_about = [&] {
        app.toolkit.ShowProgress(ImportingText(run.counts.handled() + 1, run.listed,
                                               FileNameOf(where.member), 0));
        app.toolkit.SetPathRow(shown);
      };
      if (const std::optional<Choice> declined =
              DeclinedAddingAgain(app, run, name, show_member_asked_about)) {
        return *declined;
      }
    }
    if (!run.from_form) run.from_form = RecordFromForm(run);
    TrackRecord record = *run.from_form;
    record.FileName.Set(name.substr(0, kStoredNameWidth));
    TakeFileFacts(result, record);
    app.table->InsertRecord(record.Bytes(), MemberSide(result, where));
    ShowStoredMember(app, record, where);
    run.added.push_back(name);
    ++run.counts.added;
  } catch (const Error& error) {
    if (error.kind() != ErrorKind::kFile && error.kind() != ErrorKind::kRecord) throw;
    ++run.counts.not_read;
    ReportFileError(app, run, error, shown);
    return Choice::kSkip;
  }
  return Choice::kAdd;
}

// Reads one archive's module members and imports each, unless the archive is unchanged since
// they were read. Members are read here, on the import's own thread, one after the other, as
// the archive's stream gives them.
ImportEnd ImportArchive(App& app, ImportRun& run, const std::string& path,
                        const std::string& absolute) {
  struct stat entry {};
  // Told from its entry alone: an unchanged archive is never opened.
  if (stat(path.c_str(), &entry) != 0) ThrowOsError(ErrorKind::kFile, errno, path);
  std::map<std::string, KnownMember> members = MembersOf(*app.table, absolute);
  const std::int64_t mtime_ns =
      static_cast<std::int64_t>(entry.st_mtim.tv_sec) * 1'000'000'000 + entry.st_mtim.tv_nsec;
  if (S_ISREG(entry.st_mode) && ArchiveUnchanged(members, entry.st_size, mtime_ns)) {
    ++run.counts.archives_unchanged;
    run.listed += static_cast<std::int64_t>(members.size());
    run.counts.skipped += static_cast<std::int64_t>(members.size());
    return ImportEnd::kDone;
  }
  ArchiveReader reader(path);
  ArchiveEntry header;
  std::vector<std::byte> bytes;
  for (;;) {
    app.toolkit.Refresh();
    if (StopAsked(app, run)) return ImportEnd::kStopped;
    const ArchiveReader::Next next = reader.NextEntry(header);
    if (next == ArchiveReader::Next::kEnd) {
      ++run.counts.archives_read;
      break;
    }
    if (next == ArchiveReader::Next::kDamaged) {
      // What was read before the damage stays catalogued.
      ++run.counts.archives_damaged;
      if (!run.skip_errors) app.toolkit.SetPathRow(absolute);
      ReportFileError(app, run, Error(ErrorKind::kFile, ErrorCode::kDeviceIo, path)
                                    .WithNote(reader.ErrorText()), path);
      break;
    }
    if (!header.regular) continue;
    const std::string key = MemberKey(header.path);
    const std::string_view name = FileNameOf(key);
    if (name.empty() || name.front() == '.') continue;
    if (IsArchiveName(name)) {
      ++run.counts.nested;
      continue;
    }
    if (!run.rule.Matches(name)) continue;
    if (header.encrypted) {
      ++run.counts.encrypted;
      continue;
    }
    ++run.listed;
    const ArchiveMember where{absolute, key, reader.size(), reader.mtime_ns()};
    const auto known = members.find(key);
    const KnownMember* known_member = known == members.end() ? nullptr : &known->second;
    AnalysisResult result;
    ArchiveReader::Data data = ArchiveReader::Data::kDamaged;
    result.path = ArchiveMemberText(absolute, key);
    ShowImporting(app, run, static_cast<std::size_t>(run.counts.handled() + 1),
                  static_cast<std::size_t>(run.listed), name);
    try {
      if (known_member != nullptr && header.has_size) {
        MemberFacts(header, static_cast<std::uint64_t>(header.size), mtime_ns, result.path,
                    result.facts);
        const KnownStamp& stamp = known_member->stamp;
        if (stamp.size == result.facts.Size && stamp.date == DateText(result.facts) &&
            stamp.time == TimeText(result.facts)) {
          // Unchanged: its record only learns the archive's new stamp, so that the next
          // re-scan can leave the archive unopened.
          if (known_member->where != where && app.table->MoveToRowId(known_member->row)) {
            SideFields side = app.table->RetrieveSideFields();
            TrackRecord record;
            app.table->RetrieveRecord(record.Bytes());
            SetArchiveMember(side, where);
            app.table->UpdateRecord(record.Bytes(), side);
          }
          ++run.counts.skipped;
          continue;
        }
      }
      std::uint64_t size = 0;
      data = reader.ReadEntry(bytes, result.hash, size);
      if (data == ArchiveReader::Data::kOverBudget) {
        --run.listed;
        ++run.counts.archives_cut;
        break;
      }
      if (data == ArchiveReader::Data::kDamaged) {
        --run.listed;
        ++run.counts.damaged_members;
        continue;
      }
      MemberFacts(header, size, mtime_ns, result.path, result.facts);
    } catch (const Error& error) {
      // A size past what a record holds; a record another program changed meanwhile.
      if (error.kind() != ErrorKind::kFile && error.kind() != ErrorKind::kRecord) throw;
      ++run.counts.not_read;
      ReportFileError(app, run, error, result.path);
      continue;
    }
    result.outcome = AnalysisResult::Outcome::kRead;
    // A member past the bound was hashed whole but kept only in part: not analysed, as a
    // loose file of that size is not.
    if (data == ArchiveReader::Data::kWhole) result.module = AnalyseModule(bytes);
    result.header_title = TitleFromHeader(bytes);
    if (ImportMember(app, run, result, where, known_member) == Choice::kStop) {
      return ImportEnd::kStopped;
    }
  }
  return ImportEnd::kDone;
}

// Looks inside each archive in turn. One that cannot be opened is reported and left out, as a
// file that cannot be read is.
ImportEnd ImportArchives(App& app, ImportRun& run, const std::vector<std::string>& archives) {
  if (archives.empty()) return ImportEnd::kDone;
  const std::vector<std::string> absolute = AbsolutePaths(archives);
  for (std::size_t i = 0; i < archives.size(); ++i) {
    try {
      if (ImportArchive(app, run, archives[i], absolute[i]) == ImportEnd::kStopped) {
        return ImportEnd::kStopped;
      }
    } catch (const Error& error) {
      if (error.kind() != ErrorKind::kFile) throw;
      ++run.counts.archives_damaged;
      if (!run.skip_errors) app.toolkit.SetPathRow(absolute[i]);
      ReportFileError(app, run, error, archives[i]);
    }
  }
  run.handling.clear();
  return ImportEnd::kDone;
}

// Lists what `path` names: one module file (a name that is not a module file's is "Bad file
// name"), or the module files of a directory or its tree. The screen keeps answering while a
// large tree is listed.
void ListPath(App& app, ImportRun& run, const std::string& path, ListingDepth depth,
              ModuleListing& listing) {
  const ModuleNameRule& rule = run.rule;
  struct stat entry {};
  if (stat(path.c_str(), &entry) == 0 && !S_ISDIR(entry.st_mode)) {
    if (IsArchiveName(FileNameOf(path))) {
      listing.archives.push_back(path);
      return;
    }
    if (!rule.Matches(FileNameOf(path))) Throw(ErrorKind::kFile, ErrorCode::kBadFileName, path);
    listing.paths.push_back(path);
    return;
  }
  app.toolkit.ShowProgress(ListingText(listing.paths.size()));
  ListModuleFiles(path, depth, rule, listing, [&app, &run](std::size_t files) {
    app.toolkit.ShowProgress(ListingText(files));
    app.toolkit.Refresh();
    return !StopAsked(app, run);
  });
  // The listing's whole count, shown while the first files are read.
  if (!listing.stopped) app.toolkit.ShowProgress(ListingText(listing.paths.size()));
}

// Lists each path in turn and imports what it lists, all in one group of inserts.
ImportEnd ImportEach(App& app, ImportRun& run, const std::vector<std::string>& paths,
                     ListingDepth depth) {
  ImportEnd end = ImportEnd::kDone;
  try {
    InsertGroupScope group(*app.table);
    for (const std::string& path : paths) {
      ModuleListing listing;
      std::vector<std::string> absolute_paths;
      try {
        ListPath(app, run, path, depth, listing);
        absolute_paths = AbsolutePaths(listing.paths);
      } catch (const Error& error) {
        if (error.kind() != ErrorKind::kFile) throw;
        ReportFileError(app, run, error, path);
        continue;
      }
      run.listing_done = true;
      run.listed += static_cast<std::int64_t>(listing.paths.size());
      UseIndexCaptionOnChange(app, CatalogueIndex::kFileName);
      for (const Error& error : listing.unreadable)
        ReportFileError(app, run, error, path);
      run.listed_any = run.listed_any || !listing.paths.empty() || !listing.archives.empty();
      if (listing.paths.empty() && listing.archives.empty() && !listing.stopped &&
          depth == ListingDepth::kDirectory &&
          HoldsSubdirectories(path)) {
        run.only_subdirectories = true;
      }
      if (listing.stopped ||
          ImportListed(app, run, std::move(listing.paths), std::move(absolute_paths)) ==
              ImportEnd::kStopped ||
          ImportArchives(app, run, listing.archives) == ImportEnd::kStopped) {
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
  RefuseReadOnlyCatalogue(app);
  ImportRun run;
  const Toolkit& form = app.toolkit;
  run.patterns = form.GetText(ControlId::txtPatterns);
  run.instruments = form.GetText(ControlId::txtInstruments);
  run.play_time = form.GetText(ControlId::txtPlayTime);
  run.source = form.GetText(ControlId::txtSource);
  run.notes = form.GetText(ControlId::txtNotes);
  run.quality = form.GetText(ControlId::cmbQuality);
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
  if (run.listed == 0 && run.only_subdirectories) {
    app.toolkit.ShowResult(
        "No module files here, only subdirectories: Read Directory Tree or trovane -r");
  } else if (run.listing_done) {
    app.toolkit.ShowResult(ResultText(run.counts, run.listed, run.stopped));
  }
  return end;
}

ImportEnd ImportDirectory(App& app, std::string directory) {
  return ImportPaths(app, {std::move(directory)}, ListingDepth::kDirectory);
}

void ReadDirectory(App& app) {
  RefuseReadOnlyCatalogue(app);
  const std::string answer = app.toolkit.InputBox("", "IMPORT", "");
  if (answer.empty()) return;
  ImportPaths(app, {Cp437ToLocale(answer)}, ListingDepth::kDirectory);
}

void ReadDirectoryTree(App& app) {
  RefuseReadOnlyCatalogue(app);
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
