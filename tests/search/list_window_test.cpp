#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <clocale>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "search/catalogue_list.h"
#include "support/command_test.h"

namespace trovane {
namespace {

using ::testing::ElementsAre;

struct Stored {
  const char* name;
  const char* title;
  const char* source;
  const char* notes;
  const char* path;  // null for a typed record
  const char* play_time = "";
};

// Names and titles sort differently, so the two orders tell each other apart; the filter's
// words hide in every field in turn.
constexpr Stored kStored[] = {
    {"MARIO.MOD", "zelda theme", "", "", "/music/Nintendo/Mario World.mod", "10:00"},
    {"AXEL.XM", "axel f", "radio", "", "/music/axel f.xm", "9:59"},
    {"BLUES.S3M", "blue monday", "", "from Mario's tape", "/music/blues.s3m", "1:00:00"},
    {"CHIP.IT", "chiptune", "DEMO 100%", "", nullptr},
    {"DRUMS.MOD", "a_b drums", "", "", "/music/drums.mod", "0:30"},
    {"ECHO.MOD", "echo \"quoted\"", "", "NEAR AND ^", "/music/echo.mod", "2:00"},
    {"FUNK.MOD", "funk", "", "", "/music/\xc3\xa9t\xc3\xa9/funk.mod", "3:00"},
};

class ListWindowCommand : public CommandTest {
 protected:
  void SetUp() override {
    {
      const std::unique_ptr<Table> table = OpenCatalogue(path);
      for (const Stored& s : kStored) {
        TrackRecord record = MakeRecord(s.name, s.title, 1000, 3);
        record.Source.Set(s.source);
        record.Notes.Set(s.notes);
        record.PlayTime.Set(s.play_time);
        SideFields side;
        if (s.path) side.path = s.path;
        table->InsertRecord(record.Bytes(), side);
      }
    }
    Start();
  }
  // Opens the list with `script` working it.
  void List(ScriptedToolkit::ListScript script) {
    toolkit.ScriptList(std::move(script));
    Click(ControlId::mnuSearchList);
    EXPECT_TRUE(toolkit.AllAnswered());
  }
  static std::vector<std::string> Names(const std::vector<ListLine>& lines) {
    std::vector<std::string> names;
    for (const ListLine& line : lines)
      names.push_back(line.name);
    return names;
  }
};

TEST_F(ListWindowCommand, OpensAtTheCurrentRecordInTheCurrentOrder) {
  Click(ControlId::mnuIndexTrackTitle);
  Click(ControlId::mnuDataTop);
  Click(ControlId::cmdNext);
  Click(ControlId::cmdNext);
  Click(ControlId::cmdNext);  // "a_b drums" "axel f" "blue monday" "chiptune"
  ASSERT_EQ(ShownName(), "CHIP.IT");
  List([&](ListSource& list) {
    EXPECT_THAT(Names(list.Page(3)), ElementsAre("CHIP.IT", "echo.mod", "funk.mod"));
    EXPECT_EQ(list.Scroll(-5), -3);
    EXPECT_THAT(Names(list.Page(2)), ElementsAre("drums.mod", "axel f.xm"));
    EXPECT_EQ(list.Scroll(100), 6);
    EXPECT_THAT(Names(list.Page(3)), ElementsAre("Mario World.mod"));
    list.ToFirst();
    EXPECT_THAT(Names(list.Page(1)), ElementsAre("drums.mod"));
    return false;
  });
  // In file-name order, at the end after a search that found nothing: the last record.
  Click(ControlId::mnuIndexFileName);
  Click(ControlId::mnuDataBottom);
  Click(ControlId::cmdNext);
  ASSERT_TRUE(app.table->AtEnd());
  List([&](ListSource& list) {
    EXPECT_THAT(Names(list.Page(3)), ElementsAre("Mario World.mod"));
    return false;
  });
}

TEST_F(ListWindowCommand, ALineShowsTheWholeNameAndTheFormsTexts) {
  List([&](ListSource& list) {
    list.ToFirst();
    const std::vector<ListLine> lines = list.Page(4);
    EXPECT_EQ(lines[0].name, "axel f.xm");
    EXPECT_EQ(lines[0].size, "1,000");
    EXPECT_EQ(lines[0].title, "axel f");
    EXPECT_EQ(lines[0].quality, "3");
    EXPECT_EQ(lines[2].name, "CHIP.IT") << "a typed record shows its stored name";
    return false;
  });
}

// Each sortable column is one of the catalogue's orders, walked either way; the selected record
// keeps its place in the list across a change of order, and the list knows where its top
// stands among how many records, with a filter too.
TEST_F(ListWindowCommand, SortsByAColumnEitherWayAndTellsWhereItStands) {
  List([&](ListSource& list) {
    EXPECT_EQ(list.order(), (ListOrder{ListColumn::kName, false}));
    EXPECT_TRUE(list.CanSortBy(ListColumn::kPlayTime));
    EXPECT_FALSE(list.CanSortBy(ListColumn::kPath));
    const ListCount opened = list.Count();
    EXPECT_EQ(opened.records, 7);
    EXPECT_EQ(opened.matches, 7);
    list.SortBy(ListColumn::kPlayTime, true, -1);
    EXPECT_EQ(list.order(), (ListOrder{ListColumn::kPlayTime, true}));
    EXPECT_THAT(Names(list.Page(7)),
                ElementsAre("blues.s3m", "Mario World.mod", "axel f.xm", "funk.mod", "echo.mod",
                            "drums.mod", "CHIP.IT"));
    EXPECT_EQ(list.Count().top, 0);
    EXPECT_EQ(list.Scroll(2), 2);
    EXPECT_EQ(list.Count().top, 2);
    EXPECT_THAT(Names(list.Page(2)), ElementsAre("axel f.xm", "funk.mod"));
    // Turned round, the top line's record ("axel f.xm") stays on top, at its place that way.
    list.SortBy(ListColumn::kPlayTime, false, 0);
    EXPECT_THAT(Names(list.Page(2)), ElementsAre("axel f.xm", "Mario World.mod"));
    EXPECT_EQ(list.Count().top, 4);
    list.ToLast();
    EXPECT_EQ(list.Count().top, 6);
    EXPECT_THAT(Names(list.Page(1)), ElementsAre("blues.s3m"));
    // A filter: the count is of its matches, in the order chosen.
    list.SortBy(ListColumn::kTitle, true, -1);
    list.SetFilter("MARIO");
    EXPECT_THAT(Names(list.Page(5)), ElementsAre("Mario World.mod", "blues.s3m"));
    EXPECT_EQ(list.Count().matches, 2);
    EXPECT_EQ(list.Count().top, 0);
    list.SortBy(ListColumn::kTitle, false, 1);
    EXPECT_THAT(Names(list.Page(5)), ElementsAre("blues.s3m", "Mario World.mod"));
    EXPECT_EQ(list.Count().top, 0);
    EXPECT_EQ(list.Scroll(-1), 0);
    return false;
  });
}

// Marks made in the list (all the filter's matches, in any order) get one Source after a
// question that says how many; the form shows the change on each of them, and on the record it
// stood on once the list closes.
TEST_F(ListWindowCommand, EveryMarkedRecordGetsOneSourceAfterAQuestion) {
  Click(ControlId::mnuDataTop);  // "axel f.xm", no match of the filter
  toolkit.AnswerInput("Set Source", "Amiga disk 7");
  toolkit.AnswerMessage("Set Source", Answer::kYes, "Set Source of 4 records to 'Amiga disk 7'?");
  List([&](ListSource& list) {
    list.SortBy(ListColumn::kPlayTime, true, -1);
    list.SetFilter(".MOD");
    list.MarkAll(true);
    EXPECT_EQ(list.MarkedCount(), 4);
    list.Act(ListAction::kSetSource);
    const std::vector<ListLine> lines = list.Page(10);
    EXPECT_EQ(lines.size(), 4u);
    for (const ListLine& line : lines) {
      EXPECT_TRUE(line.marked) << line.name;
      EXPECT_EQ(line.source, "Amiga disk 7") << line.name;
    }
    EXPECT_EQ(list.MarkedCount(), 4) << "marks last while the list is open";
    return false;
  });
  ASSERT_FALSE(toolkit.Results().empty());
  EXPECT_EQ(toolkit.Results().back(), "Set Source of 4 records to 'Amiga disk 7'");
  EXPECT_EQ(ShownName(), "AXEL.XM");
  std::vector<std::string> sources;
  Click(ControlId::mnuDataTop);
  for (int i = 0; i < 7; ++i, Click(ControlId::cmdNext)) {
    std::string source = Text(ControlId::txtSource);
    source.erase(source.find_last_not_of(' ') + 1);
    sources.push_back(ShownName() + "=" + source);
  }
  EXPECT_THAT(sources, ElementsAre("AXEL.XM=radio", "BLUES.S3M=", "CHIP.IT=DEMO 100%",
                                   "DRUMS.MOD=Amiga disk 7", "ECHO.MOD=Amiga disk 7",
                                   "FUNK.MOD=Amiga disk 7", "MARIO.MOD=Amiga disk 7"));
}

// Marked one by one and deleted after a question; one changed meanwhile by another program is
// left alone and said so. The form, which stood on a deleted record, moves to the next.
TEST_F(ListWindowCommand, MarkedRecordsAreDeletedSaveOneChangedMeanwhile) {
  Click(ControlId::mnuDataTop);
  Click(ControlId::cmdNext);  // BLUES.S3M
  toolkit.AnswerMessage("Delete", Answer::kYes,
                        "Delete the 3 records marked from the catalogue?");
  List([&](ListSource& list) {
    list.ToFirst();
    EXPECT_THAT(Names(list.Page(3)), ElementsAre("axel f.xm", "blues.s3m", "CHIP.IT"));
    list.ToggleMark(1);
    list.ToggleMark(2);
    list.ToggleMark(0);
    list.ToggleMark(0);  // unmarked again
    list.Scroll(3);
    list.Page(2);  // "drums.mod", "echo.mod"
    list.ToggleMark(1);
    {
      const auto other = OpenCatalogue(path);
      other->SetIndex("FileName");
      other->SeekKey("CHIP.IT");
      TrackRecord record;
      other->RetrieveRecord(record.Bytes());
      record.Notes.Set("changed elsewhere");
      other->UpdateRecord(record.Bytes());
    }
    list.Act(ListAction::kDelete);
    list.ToFirst();
    EXPECT_THAT(Names(list.Page(10)), ElementsAre("axel f.xm", "CHIP.IT", "drums.mod",
                                                  "funk.mod", "Mario World.mod"));
    EXPECT_EQ(list.Count().records, 5);
    return false;
  });
  EXPECT_EQ(toolkit.Results().back(),
            "Deleted 2 records; 1 record changed by another program meanwhile, left alone");
  EXPECT_EQ(ShownName(), "CHIP.IT");
  EXPECT_EQ(Rows().find("BLUES"), std::string::npos);
}

TEST_F(ListWindowCommand, EnterMakesTheChosenRecordCurrentAndShowsItWithItsPath) {
  Click(ControlId::mnuDataTop);  // AXEL.XM
  const std::int64_t before = app.table->CurrentRowId();
  List([&](ListSource& list) {
    EXPECT_EQ(list.Scroll(3), 3);
    list.Page(2);
    list.Choose(1);  // ECHO.MOD
    // The form's table keeps its place while the list is open.
    EXPECT_EQ(app.table->CurrentRowId(), before);
    return true;
  });
  EXPECT_EQ(ShownName(), "ECHO.MOD");
  EXPECT_EQ(Text(ControlId::txtNotes).substr(0, 10), "NEAR AND ^");
  EXPECT_EQ(toolkit.PathRow(), "missing: /music/echo.mod");  // no such file here
  Click(ControlId::cmdNext);
  EXPECT_EQ(ShownName(), "FUNK.MOD") << "the chosen record is current in the current order";
  EXPECT_EQ(toolkit.PathRow(), "missing: /music/\xC3\xA9t\xC3\xA9/funk.mod");
}

TEST_F(ListWindowCommand, EscapeChangesNothing) {
  Click(ControlId::mnuDataTop);
  Click(ControlId::cmdNext);  // BLUES.S3M
  const int calls = toolkit.SetTextCalls();
  const std::string path_row = toolkit.PathRow();
  List([&](ListSource& list) {
    list.SetFilter("mod");
    list.Scroll(2);
    list.Page(5);
    list.Choose(0);
    return false;
  });
  EXPECT_EQ(toolkit.SetTextCalls(), calls);
  EXPECT_EQ(toolkit.PathRow(), path_row);
  Click(ControlId::cmdNext);
  EXPECT_EQ(ShownName(), "CHIP.IT");
}

TEST_F(ListWindowCommand, TheFilterNarrowsInTheSameOrderOverEveryText) {
  List([&](ListSource& list) {
    const struct {
      const char* filter;
      std::vector<std::string> names;
    } cases[] = {
        {"mario", {"blues.s3m", "Mario World.mod"}},  // notes, then path; case not counting
        {"AXEL", {"axel f.xm"}},
        {"demo", {"CHIP.IT"}},       // source
        {"nintendo/", {"Mario World.mod"}},  // the path's directories
        {"\xc3\xa9t\xc3\xa9", {"funk.mod"}},  // outside code page 437, in the path
        {"", {"axel f.xm", "blues.s3m", "CHIP.IT", "drums.mod", "echo.mod", "funk.mod",
              "Mario World.mod"}},
        {"zzz", {}},
    };
    for (const auto& c : cases) {
      list.SetFilter(c.filter);
      EXPECT_EQ(Names(list.Page(10)), c.names) << c.filter;
    }
    // Scrolling counts only the lines the filter admits.
    list.SetFilter(".mod");
    EXPECT_EQ(list.Scroll(2), 2);
    EXPECT_THAT(Names(list.Page(10)), ElementsAre("funk.mod", "Mario World.mod"));
    EXPECT_EQ(list.Scroll(-10), -2);
    list.ToLast();
    EXPECT_THAT(Names(list.Page(10)), ElementsAre("Mario World.mod"));
    list.Choose(0);
    return true;
  });
  EXPECT_EQ(ShownName(), "MARIO.MOD");
}

// Text that means something to a query language or a pattern means nothing here: the filter
// admits exactly the records that hold it as it stands.
TEST_F(ListWindowCommand, FilterTextIsAPlainSubstringWhateverItHolds) {
  const std::string long_text(5000, 'a');
  const std::vector<std::string> filters = {
      "%",  "_",     "*",     "\"",         "'",      "a_b",     "100%",   "NEAR",
      "AND", "^",    "near and ^", "\"quoted\"", "e\"", long_text, "(", ")",
      "\\",  "[a-z]", "mario's", "\xff\xfe", "\x01",   "OR",      "-", ":"};
  const auto lower = [](std::string text) {
    for (char& c : text)
      c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
  };
  List([&](ListSource& list) {
    for (const std::string& filter : filters) {
      std::vector<std::string> expected;
      for (const Stored& s : {kStored[1], kStored[2], kStored[3], kStored[4], kStored[5],
                              kStored[6], kStored[0]}) {  // in file-name order
        const std::string name = s.path ? std::string(s.path) : std::string(s.name);
        const std::string shown = s.path ? name.substr(name.rfind('/') + 1) : name;
        for (const std::string& text : {name, std::string(s.title), std::string(s.source),
                                       std::string(s.notes)}) {
          if (lower(text).find(lower(filter)) != std::string::npos) {
            expected.push_back(shown);
            break;
          }
        }
      }
      list.SetFilter(filter);
      EXPECT_EQ(Names(list.Page(10)), expected) << filter.substr(0, 20);
    }
    return false;
  });
}

// A filter of three characters or more is first put to the substring index; the records the
// list then shows are exactly those a walk over every record admits, in the same order.
// Letter case does not count for letters beyond ASCII either, in the file system's names and in
// the code page 437 fields alike, whether the filter is long enough for the index or not.
TEST_F(ListWindowCommand, LetterCaseBeyondAsciiDoesNotCount) {
  const std::string locale = std::setlocale(LC_CTYPE, nullptr);
  ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
  TrackRecord emile = MakeRecord("EMILE.MOD", "\x90t\x82", 10, 1);  // "Été" in code page 437
  app.table->InsertRecord(emile.Bytes(), SideFields{"/music/\xc3\x89mile.mod", std::nullopt});
  const struct {
    std::string filter;
    bool found;
  } cases[] = {{"\xc3\xa9", true},            // é, one letter: the walk
               {"\xc3\xa9mile", true},        // émile: the index
               {"\xc3\x89MILE.MOD", true},    // ÉMILE.MOD
               {"\xc3\xa9t\xc3\xa9", true},  // été: the title, and funk's path
               {"emile", false}};             // accents count
  List([&](ListSource& list) {
    for (const auto& c : cases) {
      list.SetFilter(c.filter);
      const std::vector<std::string> names = Names(list.Page(10));
      EXPECT_EQ(std::find(names.begin(), names.end(), "\xc3\x89mile.mod") != names.end(), c.found)
          << c.filter;
    }
    return false;
  });
  std::setlocale(LC_CTYPE, locale.c_str());
}

TEST_F(ListWindowCommand, TheIndexAndTheWalkAdmitTheSameRecords) {
  const std::string locale = std::setlocale(LC_CTYPE, nullptr);
  ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
  const std::vector<std::string> filters = {
      "mario", "ARIO", "a_b", "100%", "near and ^", "\"quoted\"", "e\"", "mario's", ".mod",
      "\xc3\xa9t\xc3\xa9/", "/music/", "o m", "\xff\xfe\xfd", std::string(400, 'x'),
      "zq", "a", "MO", "%", "_", "\"", "d", "ip", "\xc3\xa9", " ",
      // Letters beyond ASCII in the other case: the index folds them, and the walk alike.
      "\xc3\x89T\xc3\x89/", "\xc3\x89", "/\xc3\x89t"};
  const std::unique_ptr<Table> table = OpenCatalogue(path);
  for (const char* index : {"FileName", "TrackTitle"}) {
    table->SetIndex(index);
    table->MoveFirst();
    CatalogueList walked(*table, 0);  // the index never answers: every filter walks
    CatalogueList indexed(*table);
    for (const std::string& filter : filters) {
      walked.SetFilter(filter);
      indexed.SetFilter(filter);
      EXPECT_EQ(Names(indexed.Page(10)), Names(walked.Page(10))) << filter;
      indexed.ToLast();
      walked.ToLast();
      EXPECT_EQ(Names(indexed.Page(10)), Names(walked.Page(10))) << filter;
      EXPECT_EQ(indexed.Scroll(-3), walked.Scroll(-3)) << filter;
      EXPECT_EQ(Names(indexed.Page(2)), Names(walked.Page(2))) << filter;
    }
  }
  std::setlocale(LC_CTYPE, locale.c_str());
}

// The module texts are searched too, through the index and by the walk alike; a line found by
// one of them shows which, and the piece that holds the filter, in place of its title.
TEST_F(ListWindowCommand, TheFilterFindsModuleTextsAndTheLineSaysWhere) {
  const std::string locale = std::setlocale(LC_CTYPE, nullptr);
  ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
  const std::unique_ptr<Table> table = OpenCatalogue(path);
  const auto add = [&](const char* name, const char* title, RecordFacts facts) {
    SideFields side;
    side.path = std::string("/music/") + name;
    SetRecordFacts(side, facts);
    table->InsertRecord(MakeRecord(name, title, 1000, 3).Bytes(), side);
  };
  RecordFacts snow;
  snow.format = "xm";
  snow.full_title = "pingus - level (snow)";
  snow.sample_names = "kick\nsnare\nthis is a long sample line with greetings to all of you";
  add("snow.xm", "pingus - level (sno", snow);
  RecordFacts tale;
  tale.format = "it";
  tale.message = "once upon a time\nthere was a \x1b[2J tracker";
  tale.instrument_names = "Lead Greet";
  add("tale.it", "tale", tale);

  const struct {
    std::string filter;
    std::vector<std::string> names;
    std::vector<std::string> titles;
  } cases[] = {
      {"greetings", {"snow.xm"}, {"sample: ...a long sample line with greetings to all of you"}},
      {"(snow)", {"snow.xm"}, {"title: pingus - level (snow)"}},
      {"level (sno", {"snow.xm"}, {"pingus - level (sno"}},  // the record's own title
      {"upon", {"tale.it"}, {"message: once upon a time"}},
      {"GREET", {"snow.xm", "tale.it"}, {"sample: ...a long sample line with greetings to all of you",
                                         "instrument: Lead Greet"}},
      {"[2J", {"tale.it"}, {"message: there was a \x1b[2J tracker"}},
  };
  table->SetIndex("FileName");
  table->MoveFirst();
  CatalogueList walked(*table, 0);
  CatalogueList indexed(*table);
  for (const auto& c : cases) {
    for (CatalogueList* list : {&walked, &indexed}) {
      list->SetFilter(c.filter);
      const std::vector<ListLine> lines = list->Page(10);
      EXPECT_EQ(Names(lines), c.names) << c.filter;
      std::vector<std::string> titles;
      for (const ListLine& line : lines) titles.push_back(line.title);
      EXPECT_EQ(titles, c.titles) << c.filter;
    }
  }
  std::setlocale(LC_CTYPE, locale.c_str());
}

// A filter the index cannot answer may walk the whole order: every so many records the list
// asks whether to go on, gives up when told not to (the user typed on), and walks again next
// time.
TEST(CatalogueListWalk, AWalkAsksAsItGoesGivesUpWhenToldAndWalksAgainNextTime) {
  TempDir dir;
  const std::unique_ptr<Table> table = OpenCatalogue(dir.File("TROVANE.DBZ"));
  const int count = 2 * CatalogueList::kRowsBetweenLooks + 100;
  table->BeginGroup();
  for (int i = 0; i < count; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "R%05d.MOD", i);
    TrackRecord record{};
    record.FileName.Set(name);
    record.TrackTitle.Set(i == count - 1 ? "zq" : "tune");
    table->InsertRecord(record.Bytes());
  }
  table->EndGroup();
  table->SetIndex("FileName");
  table->MoveFirst();
  int looks = 0;
  bool go_on = false;
  // The index never answers (it may give no candidate), so every filter walks.
  CatalogueList list(*table, 0, [&] {
    ++looks;
    return go_on;
  });
  list.SetFilter("zq");  // the last record the only one
  EXPECT_EQ(looks, 1) << "gave up at the first look";
  EXPECT_TRUE(list.Page(10).empty());
  go_on = true;
  looks = 0;
  list.SetFilter("zq");
  const std::vector<ListLine> lines = list.Page(10);
  ASSERT_EQ(lines.size(), 1u);
  char last[16];
  std::snprintf(last, sizeof last, "R%05d.MOD", count - 1);
  EXPECT_EQ(lines[0].name, last);
  EXPECT_GE(looks, 2);
}

TEST_F(ListWindowCommand, AnEmptyCatalogueListsNothingAndNothingCanBeChosen) {
  {
    const std::unique_ptr<Table> table = OpenCatalogue(path);
    table->MoveFirst();
    while (!table->AtEnd()) {
      table->DeleteRecord();
      table->MoveFirst();
    }
  }
  List([&](ListSource& list) {
    EXPECT_TRUE(list.Page(10).empty());
    EXPECT_EQ(list.Scroll(1), 0);
    list.ToLast();
    list.Choose(0);
    return true;
  });
  EXPECT_TRUE(toolkit.boxes().empty());
}

}  // namespace
}  // namespace trovane
