// A catalogue that cannot be written any more, a full disk or a failing device, in the middle of
// the commands that write it: the command stops with the error's box, everything committed
// before stays whole, and the program goes on once there is room again.
#include <algorithm>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "commands.h"
#include "record_form/number_text.h"
#include "catalogue/catalogue.h"
#include "errors.h"
#include "support/catalogue_probes.h"
#include "support/command_test.h"
#include "support/module_files.h"
#include "support/module_set.h"
#include "support/write_faults.h"

namespace trovane {
namespace {

struct FaultCase {
  WriteFaults::Fault fault;
  std::string_view text;
  const char* name;
};

constexpr FaultCase kFaults[] = {
    {WriteFaults::Fault::kDiskFull, ErrorText(ErrorCode::kDiskFull), "DiskFull"},
    {WriteFaults::Fault::kDeviceError, ErrorText(ErrorCode::kDeviceIo), "DeviceError"},
};

class WriteFailure : public CommandTest {
 protected:
  explicit WriteFailure(const FaultCase& fault) : fault_(fault), faults_(fault.fault) {}

  void SetUp() override {
    // As the program wires it: a box never opens with a group of inserts uncommitted.
    toolkit.SetIdleHook([this] {
      if (app.table) app.table->Idle();
    });
  }
  // Tables opened under the faults must be closed before the faults end.
  void TearDown() override { app.table.reset(); }

  void Import(const std::filesystem::path& directory) {
    toolkit.AnswerInput("IMPORT", directory.string());
    Click(ControlId::mnuDataReadDirectory);
  }
  // The box names the catalogue on the line after the error's text.
  void ExpectFaultBox() {
    toolkit.AnswerMessage("Error", Answer::kOk, std::string(fault_.text) + "\n" + path);
  }
  void ExpectRecords(int count) {
    toolkit.AnswerMessage("Database Size", Answer::kOk, std::to_string(count) + " Records Total");
    Click(ControlId::mnuDataRecord);
  }
  void Lift() { faults_.SetBudget(WriteFaults::kUnlimited); }

  // The catalogue as the next start finds it.
  struct OnDisk {
    std::string integrity;
    std::vector<ModuleFile> rows;
  };
  OnDisk Reopen() {
    app.table.reset();
    const auto table = OpenCatalogue(path);
    return {CheckIntegrity(*table), ReadCatalogueRows(*table)};
  }

  FaultCase fault_;
  WriteFaults faults_;
};

// --- The import ----------------------------------------------------------------------------------

// Where in the second import the disk fills. The catalogue already holds a file of that import's
// name (another title), so the import stops to ask about it half way, and commits what it added
// so far before the question opens.
enum class Cut {
  kAtOnce,             // nothing can be written
  kBeforeTheQuestion,  // while the first half is committed
  kAfterTheQuestion,   // while the second half is committed
  kAtTheLastWrite,     // the very last byte the import writes
};

constexpr const char* kCutNames[] = {"AtOnce", "BeforeTheQuestion", "AfterTheQuestion",
                                     "AtTheLastWrite"};

class ImportIntoAFullCatalogue : public WriteFailure,
                                 public ::testing::WithParamInterface<std::tuple<FaultCase, Cut>> {
 protected:
  static constexpr int kFiles = 400;
  static constexpr int kAsked = 200;  // the file the import asks about

  ImportIntoAFullCatalogue() : WriteFailure(std::get<0>(GetParam())) {}

  void SetUp() override {
    WriteFailure::SetUp();
    earlier = WriteModuleSet(dir.path() / "first", "E", 20, "earlier ");
    files = WriteModuleSet(dir.path() / "mods", "M", kFiles);
    const ModuleFile& asked = files[kAsked];
    const std::string header = std::string("earlier copy") + '\0';
    WriteModule((dir.path() / "first" / asked.name).string(), header);
    earlier.push_back({asked.name, "earlier copy", static_cast<std::int32_t>(header.size())});
  }

  // The first import, then the second as the test makes it, answering Yes to the question.
  static void RunBothImports(ScriptedToolkit& form, const std::filesystem::path& root) {
    form.AnswerInput("IMPORT", (root / "first").string());
    form.Click(ControlId::mnuDataReadDirectory);
    form.AnswerInput("IMPORT", (root / "mods").string());
    form.AnswerMessage("Duplicate", Answer::kYes);
    form.Click(ControlId::mnuDataReadDirectory);
  }

  // What the second import writes up to its question, and in all, measured on a catalogue made
  // the same way.
  std::pair<std::int64_t, std::int64_t> BytesTheImportWrites() {
    TempDir other;
    ScriptedToolkit form;
    App other_app(form, {}, other.File("TROVANE.DBZ"));
    std::int64_t start = 0;
    std::int64_t at_question = 0;
    form.SetIdleHook([&] {
      if (other_app.table) other_app.table->Idle();
      at_question = start - faults_.budget();  // the last wait of the import is its question
    });
    form.RunForm([&](ControlId control, Event event) { Dispatch(other_app, control, event); });
    form.AnswerInput("IMPORT", (dir.path() / "first").string());
    form.Click(ControlId::mnuDataReadDirectory);
    start = faults_.budget();
    form.AnswerInput("IMPORT", (dir.path() / "mods").string());
    form.AnswerMessage("Duplicate", Answer::kYes);
    form.Click(ControlId::mnuDataReadDirectory);
    EXPECT_TRUE(form.AllAnswered());
    const std::int64_t in_all = start - faults_.budget();
    other_app.table.reset();
    return {at_question, in_all};
  }

  std::vector<ModuleFile> earlier;
  std::vector<ModuleFile> files;
};

TEST_P(ImportIntoAFullCatalogue, StopsWithTheBoxKeepsWholeRowsAndCanBeRunAgain) {
  const Cut cut = std::get<1>(GetParam());
  faults_.SetBudget(std::int64_t{1} << 40);
  const auto [to_question, in_all] = BytesTheImportWrites();
  ASSERT_GT(to_question, 0);
  ASSERT_GT(in_all, to_question);
  Lift();
  Start();
  Import(dir.path() / "first");
  ASSERT_TRUE(toolkit.AllAnswered());

  const std::int64_t budget = cut == Cut::kAtOnce              ? 0
                              : cut == Cut::kBeforeTheQuestion ? to_question / 2
                              : cut == Cut::kAfterTheQuestion  ? (to_question + in_all) / 2
                                                               : in_all - 1;
  faults_.SetBudget(budget);
  const bool asked = cut == Cut::kAfterTheQuestion || cut == Cut::kAtTheLastWrite;
  if (asked) toolkit.AnswerMessage("Duplicate", Answer::kYes);
  toolkit.AnswerMessage("Error", Answer::kOk);
  Import(dir.path() / "mods");
  EXPECT_TRUE(toolkit.AllAnswered()) << "the import stops at the first failure, with one box";
  const std::string box = toolkit.LastMessage();
  const std::string shown_name = ShownName();
  const std::string shown_title = TrimmedField(Text(ControlId::txtTrackTitle));

  // The program goes on once there is room: its count is what is on disk.
  Lift();
  const int rows_now = [&] {
    const auto table = OpenCatalogue(path);
    return static_cast<int>(ReadCatalogueRows(*table).size());
  }();
  ExpectRecords(rows_now);
  EXPECT_TRUE(toolkit.AllAnswered());

  const OnDisk after = Reopen();
  EXPECT_EQ(after.integrity, "ok");
  const ImportCheck check = CheckImportedRows(after.rows, earlier, files);
  EXPECT_EQ(check.problem, "");
  // What was committed before the question stays; the group the fault hit is gone whole. (A
  // slow machine may commit a group in between as well, on the quarter second.)
  if (cut == Cut::kAtOnce) {
    EXPECT_EQ(check.imported, 0);
  }
  if (asked) {
    EXPECT_GE(check.imported, kAsked);
  }
  EXPECT_LT(check.imported, asked ? kFiles : kAsked);
  // The form shows a record that is stored, or nothing: never a file the fault took back.
  if (!shown_name.empty()) {
    EXPECT_TRUE(std::any_of(
        after.rows.begin(), after.rows.end(),
        [&](const ModuleFile& row) { return row.name == shown_name && row.title == shown_title; }))
        << shown_name << " \"" << shown_title << "\" is not stored";
  }
  // The box tells how far the import got, exactly as the catalogue holds it.
  const std::string stored =
      check.imported == 0   ? std::string("From ")
      : check.imported == 1 ? std::string("The first file of this import is stored; from ")
                            : "The first " + SizeText(check.imported) +
                                  " files of this import are stored; from ";
  EXPECT_EQ(box, std::string(fault_.text) + "\n" + stored +
                     files[static_cast<std::size_t>(check.imported)].name +
                     " on, files may or may not be stored: importing again settles it\n" + path);

  // Run again: what got in is catalogued by its path and skipped without a question, and the
  // catalogue is complete.
  Start();
  if (check.imported <= kAsked) toolkit.AnswerMessage("Duplicate", Answer::kYes);
  Import(dir.path() / "mods");
  EXPECT_TRUE(toolkit.AllAnswered());
  const OnDisk done = Reopen();
  EXPECT_EQ(done.integrity, "ok");
  const ImportCheck complete = CheckImportedRows(done.rows, earlier, files);
  EXPECT_EQ(complete.problem, "");
  EXPECT_EQ(complete.imported, kFiles);
}

INSTANTIATE_TEST_SUITE_P(Faults, ImportIntoAFullCatalogue,
                         ::testing::Combine(::testing::ValuesIn(kFaults),
                                            ::testing::Values(Cut::kAtOnce, Cut::kBeforeTheQuestion,
                                                              Cut::kAfterTheQuestion,
                                                              Cut::kAtTheLastWrite)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  kCutNames[static_cast<int>(std::get<1>(info.param))];
                         });

// --- Add, Update and Delete ---------------------------------------------------------------------

class EditAFullCatalogue : public WriteFailure, public ::testing::WithParamInterface<FaultCase> {
 protected:
  EditAFullCatalogue() : WriteFailure(GetParam()) {}
};

TEST_P(EditAFullCatalogue, EachWriteIsRefusedWithTheBoxAndTheFormKeepsWhatWasTyped) {
  Fill({MakeRecord("A.MOD", "first"), MakeRecord("B.MOD", "second")});
  Start();  // A.MOD current
  faults_.SetBudget(0);

  Type(MakeRecord("NEW.MOD", "typed", 1234));
  ExpectFaultBox();
  Click(ControlId::mnuDataAdd);
  Type(MakeRecord("A.MOD", "changed"));
  ExpectFaultBox();
  Click(ControlId::mnuDataUpdate);
  toolkit.AnswerMessage("Delete", Answer::kYes);
  ExpectFaultBox();
  Click(ControlId::mnuDataDelete);
  EXPECT_TRUE(toolkit.AllAnswered());
  EXPECT_EQ(ShownName(), "A.MOD");
  EXPECT_EQ(Text(ControlId::txtTrackTitle), "changed");

  ExpectRecords(2);  // reading needs no room
  Lift();
  Type(MakeRecord("NEW.MOD", "typed", 1234));
  Click(ControlId::mnuDataAdd);  // the same command goes through once there is room
  EXPECT_TRUE(toolkit.AllAnswered());
  const OnDisk after = Reopen();
  EXPECT_EQ(after.integrity, "ok");
  ASSERT_EQ(after.rows.size(), 3U);
  EXPECT_EQ(after.rows[0].title, "first");
  EXPECT_EQ(after.rows[1].title, "second");
  EXPECT_EQ(after.rows[2].name, "NEW.MOD");
  EXPECT_EQ(after.rows[2].size, 1234);
}

INSTANTIATE_TEST_SUITE_P(Faults, EditAFullCatalogue, ::testing::ValuesIn(kFaults),
                         [](const auto& info) { return std::string(info.param.name); });

// --- A flush that fails ---------------------------------------------------------------------------

std::string_view UncertainBox() {
  static const std::string box = std::string(ErrorText(ErrorCode::kDeviceIo)) + "\n" +
                                 std::string(error_text::kUncertainWrite);
  return box;
}

class FlushFailure : public WriteFailure {
 protected:
  FlushFailure() : WriteFailure({WriteFaults::Fault::kFlushError, UncertainBox(), "Flush"}) {}
};

TEST_F(FlushFailure, TheBoxSaysTheChangeMayOrMayNotBeStoredAndEveryLaterWriteIsRefused) {
  Fill({MakeRecord("A.MOD", "first"), MakeRecord("B.MOD", "second")});
  Start();  // A.MOD current
  faults_.SetBudget(0);
  Type(MakeRecord("NEW.MOD", "typed", 1234));
  ExpectFaultBox();
  Click(ControlId::mnuDataAdd);
  Lift();  // the device seems well again: what the disk holds is still unknown

  Type(MakeRecord("A.MOD", "changed"));
  ExpectFaultBox();
  Click(ControlId::mnuDataUpdate);
  toolkit.AnswerMessage("Delete", Answer::kYes);
  ExpectFaultBox();
  Click(ControlId::mnuDataDelete);
  Type(MakeRecord("OTHER.MOD", "typed"));
  ExpectFaultBox();
  Click(ControlId::mnuDataAdd);
  EXPECT_TRUE(toolkit.AllAnswered());
  EXPECT_EQ(Text(ControlId::txtTrackTitle), "typed") << "the form keeps what was typed";

  // Browsing goes on.
  Click(ControlId::mnuDataBottom);
  EXPECT_EQ(ShownName(), "B.MOD");
  Click(ControlId::mnuDataTop);
  EXPECT_EQ(ShownName(), "A.MOD");
  EXPECT_EQ(Text(ControlId::txtTrackTitle).rfind("first ", 0), 0U);
  ExpectRecords(2);
  EXPECT_TRUE(toolkit.AllAnswered());
}

// --- Reports -------------------------------------------------------------------------------------

class ReportToAFullDisk : public CommandTest {};

TEST_F(ReportToAFullDisk, BothReportsShowTheBoxAndTheProgramGoesOn) {
  Fill({MakeRecord("A.MOD", "first"), MakeRecord("B.MOD", "second")});
  Start();
  const struct {
    const char* title;
    ControlId command;
  } reports[] = {{"File List", ControlId::mnuReportsFileList},
                 {"Print Collection", ControlId::mnuReportsPrintCollection}};
  for (const auto& report : reports) {
    SCOPED_TRACE(report.title);
    toolkit.AnswerInput(report.title, "/dev/full");
    toolkit.AnswerMessage("Error", Answer::kOk, "Disk full\n/dev/full");
    Click(report.command);
    EXPECT_TRUE(toolkit.AllAnswered());
    toolkit.AnswerMessage("Database Size", Answer::kOk, "2 Records Total");
    Click(ControlId::mnuDataRecord);
    Click(ControlId::mnuDataTop);
    EXPECT_EQ(ShownName(), "A.MOD");
  }
  EXPECT_TRUE(toolkit.AllAnswered());
  EXPECT_EQ(Rows(), "A.MOD/first B.MOD/second");
}

}  // namespace
}  // namespace trovane
