// The substring index: which records may hold a text anywhere in their name, title, source,
// notes or path. It must never leave out a record that holds the text, whatever the text and
// whatever was written since, and it gives its rows in the current order.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "catalogue/sqlite_handle.h"
#include "cp437.h"
#include "support/catalogue_probes.h"
#include "table_test_support.h"

namespace trovane {
namespace {

using testing::Current;
using testing::CurrentName;
using testing::ExpectFileError;
using testing::FileBytes;
using testing::TempDir;
using testing::Track;
using testing::TrackFields;
using testing::Trimmed;

struct Entry {
  TrackFields fields;
  const char* path;  // null for a typed record
};

// Texts that a query language or a pattern would read as something else, in every field.
const Entry kEntries[] = {
    {{.name = "MARIO.MOD", .size = 5, .title = "zelda theme"}, "/music/Nintendo/Mario World.mod"},
    {{.name = "AXEL.XM", .size = 4, .title = "axel f", .source = "radio"}, "/music/axel f.xm"},
    {{.name = "BLUES.S3M", .size = 9, .title = "blue monday", .notes = "from Mario's tape"},
     "/music/blues.s3m"},
    {{.name = "CHIP.IT", .size = 1, .title = "chiptune", .source = "DEMO 100%"}, nullptr},
    {{.name = "DRUMS.MOD", .size = 7, .title = "a_b drums"}, "/music/drums.mod"},
    {{.name = "ECHO.MOD", .size = 3, .title = "echo \"quoted\"", .notes = "NEAR AND ^ OR *"},
     "/music/echo.mod"},
    {{.name = "FUNK.MOD", .size = 2, .title = "caf\x82 funk"},  // code page 437 e acute
     "/music/\xe6\x97\xa5\xe6\x9c\xac/funk.mod"},
    {{.name = "MARIACHI.MOD", .size = 8, .title = "mar rio ari"}, "/music/x.mod"},
    // Texts shorter than three characters, and a piece at the very end of a text.
    {{.name = "Q", .size = 6, .title = "zq", .source = "CD", .notes = "x"}, nullptr},
};

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Whether the entry holds `text`, as a plain search of its texts would say (ASCII case not
// counting; the code page 437 texts as UTF-8).
bool Holds(const Entry& entry, const std::string& text) {
  std::vector<std::string> texts = {Cp437ToUtf8(entry.fields.name),
                                    Cp437ToUtf8(entry.fields.title),
                                    Cp437ToUtf8(entry.fields.source),
                                    Cp437ToUtf8(entry.fields.notes)};
  if (entry.path != nullptr) texts.emplace_back(entry.path);
  return std::any_of(texts.begin(), texts.end(), [&](const std::string& t) {
    return Lower(t).find(Lower(text)) != std::string::npos;
  });
}

class TextIndexOnACatalogue : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const Entry& entry : kEntries) {
      SideFields side;
      if (entry.path != nullptr) side.path = entry.path;
      table_->InsertRecord(Track(entry.fields).Bytes(), side);
    }
  }

  // The names of the rows RowsHolding gives, in its order.
  std::vector<std::string> Given(const std::string& text) {
    const auto ids = table_->RowsHolding(text, 100);
    EXPECT_TRUE(ids.has_value()) << text;
    std::vector<std::string> names;
    for (const std::int64_t id : ids.value_or(std::vector<std::int64_t>{})) {
      EXPECT_TRUE(view_->MoveToRowId(id));
      names.push_back(CurrentName(*view_));
    }
    return names;
  }

  // The names of every record holding `text`, walked in `index` order.
  std::vector<std::string> Holding(const std::string& text) {
    std::vector<std::string> names;
    for (view_->MoveFirst(); !view_->AtEnd(); view_->MoveNext()) {
      const std::string name = CurrentName(*view_);
      for (const Entry& entry : kEntries) {
        if (Trimmed(entry.fields.name) == name && Holds(entry, text)) names.push_back(name);
      }
    }
    return names;
  }

  // Every record holding `text` is given, in the current order, with at most a few more.
  void ExpectFound(const std::string& text) {
    const std::vector<std::string> given = Given(text);
    const std::vector<std::string> holding = Holding(text);
    std::vector<std::string> kept;
    for (const std::string& name : given) {
      if (std::find(holding.begin(), holding.end(), name) != holding.end()) kept.push_back(name);
    }
    EXPECT_EQ(kept, holding) << text;
    EXPECT_LE(given.size(), holding.size() + 1) << text;
  }

  TempDir dir_;
  std::string path_ = dir_.File("TROVANE.DBZ");
  std::unique_ptr<Table> table_ = OpenCatalogue(path_);
  std::unique_ptr<Table> view_ = table_->OpenView();
};

TEST_F(TextIndexOnACatalogue, EveryRecordHoldingTheTextIsGivenInTheCurrentOrder) {
  const std::vector<std::string> texts = {
      "mario", "MARIO", "ari", "rio", "a_b", "100%", "\"quoted\"", "o \"q", "near and ^",
      "AND", "NEAR", "^ o", " OR *", "axel f", "nintendo/", "\xe6\x97\xa5\xe6\x9c\xac/",
      "caf\xc3\xa9", ".mod", "from mario's tape", "zzz", std::string(300, 'a') + "mario",
      // One or two characters: the sequences that begin with them.
      "zq", "ZQ", "q", "cd", "d", "x", "od", "%", "_", "\"", "^", " ", "k", "10", "qz"};
  for (const char* index : {"FileName", "FileSize", ""}) {
    table_->SetIndex(index);
    view_->SetIndex(index);
    for (const std::string& text : texts) ExpectFound(text);
  }
  // "mar rio ari" holds each piece of "mario" but not the word: given, for the caller to drop.
  table_->SetIndex("FileName");
  view_->SetIndex("FileName");
  EXPECT_EQ(Given("mario"),
            (std::vector<std::string>{"BLUES.S3M", "MARIACHI.MOD", "MARIO.MOD"}));
}

TEST_F(TextIndexOnACatalogue, WhatItCannotAnswerAtOnceIsLeftToTheCaller) {
  // Not UTF-8, a zero byte, or one or two characters whose letter case the index folds its
  // own way.
  for (const std::string& text : {std::string(""), std::string("\xc3\xa9t"), std::string("\xc3\xa9"),
                                  std::string("\xff\xfe\xfd"), std::string("ab\0c", 4),
                                  std::string("\x01")}) {
    EXPECT_FALSE(table_->RowsHolding(text, 100).has_value()) << text;
  }
  EXPECT_FALSE(table_->RowsHolding(".mod", 4).has_value()) << "more than the limit";
  EXPECT_TRUE(table_->RowsHolding(".mod", 5).has_value());
  EXPECT_FALSE(table_->RowsHolding("m", 4).has_value()) << "more than the limit";
}

TEST_F(TextIndexOnACatalogue, UpdatesDeletesAndAnotherProgramsWritesKeepItInStep) {
  table_->SetIndex("FileName");
  view_->SetIndex("FileName");
  ASSERT_TRUE(table_->SeekPath("/music/Nintendo/Mario World.mod"));
  TrackRecord record = Track({.name = "LUIGI.MOD", .size = 5, .title = "luigi"});
  table_->UpdateRecord(record.Bytes(), SideFields{"/music/luigi.mod", std::nullopt});
  ASSERT_TRUE(table_->SeekPath("/music/blues.s3m"));
  table_->DeleteRecord();
  {
    auto other = OpenCatalogue(path_);
    other->InsertRecord(Track({.name = "NEW.MOD", .title = "super mario"}).Bytes());
    other->SetIndex("FileName");
    other->SeekKey("AXEL.XM");
    TrackRecord axel = Current(*other);
    axel.Notes.Set("mario remix");
    other->UpdateRecord(axel.Bytes());
  }
  EXPECT_EQ(Given("mario"), (std::vector<std::string>{"AXEL.XM", "MARIACHI.MOD", "NEW.MOD"}));
  EXPECT_EQ(Given("luigi"), std::vector<std::string>{"LUIGI.MOD"});
  EXPECT_TRUE(Given("blue").empty());
  EXPECT_EQ(CheckIntegrity(*table_), "ok");
}

// The check for tests compares the index with the rows: a row the index has forgotten shows.
TEST_F(TextIndexOnACatalogue, TheCheckFindsAnIndexOutOfStepWithTheRows) {
  EXPECT_EQ(CheckIntegrity(*table_), "ok");
  table_.reset();
  view_.reset();
  Connection(path_, SQLITE_OPEN_READWRITE)
      .Execute("INSERT INTO \"MOD#search\"(\"MOD#search\", rowid, FileName, TrackTitle, Source, "
               "Notes, Path) SELECT 'delete', _id, FileName || char(1, 1), TrackTitle || "
               "char(1, 1), Source || char(1, 1), Notes || char(1, 1), Path || char(1, 1) FROM "
               "MOD WHERE _id = 2");
  EXPECT_NE(CheckIntegrity(*OpenCatalogue(path_)), "ok");
}

// A catalogue made before the index gains it, filled from its rows, when opened for writing.
TEST(TableTextIndex, ACatalogueMadeWithoutItGainsItOnOpeningAndSaysHowFarItGot) {
  TempDir dir;
  const std::string path = dir.File("TROVANE.DBZ");
  {
    auto old = Table::CreateTable(path, kCatalogueTable, CatalogueLayout(), kCatalogueIndexes,
                                  {.path = true, .content_hash = true, .searched = {}});
    for (int i = 0; i < 50; ++i) {
      old->InsertRecord(Track("SONG" + std::to_string(i) + ".MOD").Bytes());
    }
    old->InsertRecord(Track("X.MOD").Bytes(), SideFields{"/old/mario.mod", std::nullopt});
    EXPECT_FALSE(old->RowsHolding("mario", 100).has_value());
  }
  std::vector<std::int64_t> done;
  auto table = OpenCatalogue(path, [&](std::int64_t rows_done, std::int64_t rows) {
    EXPECT_EQ(rows, 51);
    done.push_back(rows_done);
  });
  ASSERT_FALSE(done.empty());
  EXPECT_EQ(done.back(), 51);
  EXPECT_TRUE(std::is_sorted(done.begin(), done.end()));
  EXPECT_EQ(table->RowsHolding("mario", 100)->size(), 1u);
  EXPECT_EQ(table->RowsHolding("song4", 100)->size(), 11u);  // 4 and 40 to 49
  EXPECT_EQ(CheckIntegrity(*table), "ok");
  table.reset();
  done.clear();
  table = OpenCatalogue(path, [&](std::int64_t rows_done, std::int64_t) {
    done.push_back(rows_done);
  });
  EXPECT_TRUE(done.empty()) << "made once";
}

// Row ids far apart (a file another program wrote, or one with a long history) are indexed
// in batches of rows, never by walking the ids between them.
TEST(TableTextIndex, RowIdsFarApartAreIndexedAtOnce) {
  TempDir dir;
  const std::string path = dir.File("TROVANE.DBZ");
  {
    auto old = Table::CreateTable(path, kCatalogueTable, CatalogueLayout(), kCatalogueIndexes,
                                  {.path = true, .content_hash = true, .searched = {}});
    old->InsertRecord(Track("A.MOD", 1, "first").Bytes());
    old->InsertRecord(Track("B.MOD", 2, "mario").Bytes());
  }
  const std::int64_t far = std::int64_t{1} << 62;
  Connection(path, SQLITE_OPEN_READWRITE)
      .Execute("UPDATE MOD SET _id = " + std::to_string(far) + " WHERE _id = 2");
  auto table = OpenCatalogue(path);
  EXPECT_EQ(table->RowsHolding("mario", 10), std::vector<std::int64_t>{far});
  EXPECT_EQ(table->RowsHolding("first", 10), std::vector<std::int64_t>{1});
}

// An index of the engine's earlier kind, under its earlier name, is made anew as this one.
TEST(TableTextIndex, AnIndexOfTheEarlierKindIsMadeAnew) {
  TempDir dir;
  const std::string path = dir.File("TROVANE.DBZ");
  OpenCatalogue(path)->InsertRecord(Track("A.MOD", 1, "zq").Bytes());
  {
    Connection db(path, SQLITE_OPEN_READWRITE);
    db.Execute(
        "DROP TABLE \"MOD#search\"; CREATE VIRTUAL TABLE \"MOD#text\" USING fts5(\"FileName\", "
        "\"TrackTitle\", \"Source\", \"Notes\", \"Path\", content='MOD', content_rowid='_id', "
        "tokenize='trigram', detail=none, columnsize=0); INSERT INTO \"MOD#text\"(\"MOD#text\") "
        "VALUES('rebuild')");
  }
  auto table = OpenCatalogue(path);
  EXPECT_EQ(table->RowsHolding("zq", 10)->size(), 1u);
  EXPECT_EQ(CheckIntegrity(*table), "ok");
  table.reset();
  Connection db(path, SQLITE_OPEN_READONLY);
  EXPECT_EQ(db.QueryInt("SELECT count(*) FROM sqlite_schema WHERE name LIKE 'MOD#text%'"), 0);
}

// A file whose index of that name was made otherwise is not this engine's to use or change.
TEST(TableTextIndex, AnIndexMadeOtherwiseIsRefusedAndTheFileLeftAsItWas) {
  TempDir dir;
  const std::string path = dir.File("TROVANE.DBZ");
  OpenCatalogue(path)->InsertRecord(Track("A.MOD", 1, "mario").Bytes());
  {
    Connection db(path, SQLITE_OPEN_READWRITE);
    db.Execute("DROP TABLE \"MOD#search\"; CREATE VIRTUAL TABLE \"MOD#search\" USING "
               "fts5(TrackTitle, tokenize='trigram')");
  }
  const std::string before = FileBytes(path);
  ExpectFileError([&] { OpenCatalogue(path); }, ErrorText(ErrorCode::kNeedsRepair), path);
  EXPECT_EQ(FileBytes(path), before);
}

}  // namespace
}  // namespace trovane
