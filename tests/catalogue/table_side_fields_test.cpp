// The side columns beside each record: a file's path (any bytes, unique, NULL for typed
// records) and a content hash (indexed, so equal hashes come together); and a catalogue made
// before they existed, which gains them when opened for writing and loses nothing.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/catalogue_probes.h"
#include "support/write_faults.h"
#include "table_test_support.h"

namespace trovane {
namespace {

using testing::CurrentName;
using testing::ExpectError;
using testing::FileBytes;
using testing::NamesInOrder;
using testing::TempDir;
using testing::Track;
using Names = std::vector<std::string>;

// Gives a distinct hash for each fill byte: every byte is the fill except the last, which is fill
// XOR 0x5A, so Hash(1) is all 0x01 bytes ending in 0x5B.
ContentHashBytes Hash(std::uint8_t fill) {
  ContentHashBytes hash{};
  hash.fill(fill);
  hash.back() = static_cast<std::uint8_t>(fill ^ 0x5A);
  return hash;
}

// Side fields with a path and an optional hash; the other side fields keep their defaults, so such
// a record has no module facts and no archive member.
SideFields Side(std::string path, std::optional<ContentHashBytes> hash = std::nullopt) {
  return SideFields{std::move(path), hash};
}

// Every order a catalogue has, by name ("" is the order rows were added in), with the names
// walked forwards.
std::vector<std::pair<std::string, Names>> EveryOrder(Table& table) {
  std::vector<std::pair<std::string, Names>> orders;
  std::vector<std::string> names = table.IndexNames();
  // The empty name is added after the named indexes so that insertion order is compared as well.
  names.push_back("");
  for (const std::string& index : names) {
    table.SetIndex(index);
    orders.emplace_back(index, NamesInOrder(table));
  }
  return orders;
}

// A catalogue as the program made it before the side columns existed: the same table and
// indexes, made without them.
void MakeCatalogueWithoutSideColumns(const std::string& path) {
  const auto layout = CatalogueLayout();
  // Built from the layout and indexes alone, without the side-column options that later tests
  // pass, so the table has the older shape.
  auto table = Table::CreateTable(path, kCatalogueTable, layout, kCatalogueIndexes);
  const std::vector<TrackRecord> records = {
      Track({.name = "ZED.MOD", .size = 9, .title = "LAST", .source = "CD", .quality = 2}),
      Track({.name = "ALPHA.MOD", .size = 30, .title = "FIRST", .date = "01-02-1993"}),
      Track({.name = "gone.mod", .size = 1}),
      Track({.name = "mid.mod", .size = 9, .title = "middle", .source = "net", .quality = -1}),
      Track({.name = "\x82t\x82.MOD", .size = 4, .title = "ACCENT"}),
  };
  for (const TrackRecord& record : records) table->InsertRecord(record.Bytes());
  table->SetIndex("FileName");
  // Removing the third of the five inserted rows leaves four records with a gap in their row ids,
  // which the upgrade must carry over.
  table->SeekKey("gone.mod");
  table->DeleteRecord();  // a gap in the row ids
  table->MoveFirst();
  EXPECT_EQ(table->RetrieveSideFields(), SideFields{}) << "a table without side columns";
}

TEST(TableSideFields, ACatalogueMadeWithoutThemGainsThemAndKeepsEveryRowAndOrder) {
  TempDir dir;
  const std::string path = dir.File("TROVANE.DBZ");
  MakeCatalogueWithoutSideColumns(path);
  std::vector<std::pair<std::string, Names>> before;
  {
    // OpenTable reads the old table as it is, so its orders can be recorded before OpenCatalogue
    // upgrades it.
    auto old = Table::OpenTable(path, kCatalogueTable, CatalogueLayout());
    before = EveryOrder(*old);
    old->SetIndex("FileName");
    old->MoveFirst();
    // A table without the path column refuses an insert that brings side fields, and SeekPath on
    // it finds nothing instead of failing.
    ExpectError([&] { old->InsertRecord(Track("NEW").Bytes(), Side("/new")); },
                ErrorText(ErrorCode::kInvalidColumn));
    EXPECT_FALSE(old->SeekPath("/new"));
    EXPECT_EQ(old->RecordCount(), 4);
  }

  // OpenCatalogue adds the columns; every order, insertion order included, must match what the old
  // table gave.
  auto table = OpenCatalogue(path);
  EXPECT_EQ(EveryOrder(*table), before);
  EXPECT_EQ(table->RecordCount(), 4);
  EXPECT_EQ(CheckIntegrity(*table), "ok");
  table->SetIndex("FileName");
  table->MoveFirst();
  EXPECT_EQ(table->RetrieveSideFields(), SideFields{}) << "old records have no path";

  table->InsertRecord(Track("NEW.MOD").Bytes(), Side("/music/NEW.MOD", Hash(1)));
  table->SetIndex("");
  table->MoveLast();
  EXPECT_EQ(CurrentName(*table), "NEW.MOD") << "row ids go on after the highest ever given";
  // Moving to the first record first shows that SeekPath really moves the position onto NEW.MOD.
  table->MoveFirst();
  ASSERT_TRUE(table->SeekPath("/music/NEW.MOD"));
  EXPECT_EQ(CurrentName(*table), "NEW.MOD");
  EXPECT_EQ(table->RetrieveSideFields(), Side("/music/NEW.MOD", Hash(1)));
  EXPECT_EQ(CheckIntegrity(*table), "ok");

  // Opened again, nothing is added twice.
  table.reset();
  table = OpenCatalogue(path);
  // On reopening, the columns are already there and the path written earlier is still found.
  EXPECT_TRUE(table->SeekPath("/music/NEW.MOD"));
  EXPECT_EQ(CheckIntegrity(*table), "ok");
}

// A catalogue of the version before the module facts gains their columns, and its substring
// index is made anew over the module text too, all on its first opening; records round-trip
// their facts, and a typed record has none.
TEST(TableSideFields, ACatalogueWithoutModuleFactsGainsThemAndItsIndexCoversThem) {
  TempDir dir;
  const std::string path = dir.File("TROVANE.DBZ");
  // The searched columns as the earlier version had them, without the module text, so the
  // substring index must be rebuilt to cover the facts.
  static constexpr std::array<std::string_view, 4> kEarlierSearched{"FileName", "TrackTitle",
                                                                    "Source", "Notes"};
  {
    // Path and content hash columns already exist here, so only the module fact columns are
    // missing.
    auto old = Table::CreateTable(path, kCatalogueTable, CatalogueLayout(), kCatalogueIndexes,
                                  {.path = true, .content_hash = true,
                                   .searched = kEarlierSearched});
    old->InsertRecord(Track("OLD.MOD", 1, "snowfall").Bytes(), Side("/m/OLD.MOD", Hash(1)));
    // A typed record with no side fields, so it has no path and no facts.
    old->InsertRecord(Track("TYPED").Bytes());
  }
  auto table = OpenCatalogue(path);
  EXPECT_EQ(CheckIntegrity(*table), "ok");
  // After the rebuild the index still finds the old record's title text.
  EXPECT_EQ(table->RowsHolding("snowfall", 10)->size(), 1u);
  ASSERT_TRUE(table->SeekPath("/m/OLD.MOD"));
  EXPECT_EQ(table->RetrieveSideFields(), Side("/m/OLD.MOD", Hash(1))) << "no facts yet";

  RecordFacts facts;
  facts.format = "xm";
  facts.format_name = "FastTracker 2";
  facts.channels = 8;
  facts.subsongs = 256;
  facts.total_ms = 1234567;
  facts.full_title = "pingus - level (snow)";
  // The explicit length 12 takes the eleven visible bytes plus the literal's trailing NUL byte, so
  // control bytes and that NUL must round-trip.
  facts.message = std::string("\x1b[2J\x07 bell\n", 12);
  facts.sample_names = "kick\ngreetings to all";
  facts.text_cut = true;
  SideFields side = Side("/m/NEW.XM", Hash(2));
  SetRecordFacts(side, facts);
  table->InsertRecord(Track("NEW.XM").Bytes(), side);
  // After an insert the new record is current, so its side fields are read straight back and
  // compared fact by fact.
  EXPECT_EQ(RecordFactsOf(table->RetrieveSideFields()), facts);
  const std::int64_t id = table->CurrentRowId();
  // A word from the sample names and a piece of the full title, open bracket included, both find
  // the new record, so the index covers fact text as substrings.
  EXPECT_EQ(table->RowsHolding("greetings", 10), std::vector<std::int64_t>{id});
  EXPECT_EQ(table->RowsHolding("level (snow", 10), std::vector<std::int64_t>{id});

  // An update without facts clears them, and the index follows.
  table->UpdateRecord(Track("NEW.XM").Bytes(), Side("/m/NEW.XM", Hash(2)));
  EXPECT_FALSE(RecordFactsOf(table->RetrieveSideFields()).has_value());
  EXPECT_TRUE(table->RowsHolding("greetings", 10)->empty());
  EXPECT_EQ(CheckIntegrity(*table), "ok");

  // Opened again, nothing is made twice.
  table.reset();
  table = OpenCatalogue(path);
  EXPECT_EQ(CheckIntegrity(*table), "ok");
}

// Members of archives: no path of their own, keyed by archive and member. A catalogue made
// with the module facts but before the archive columns gains them and keeps its facts.
TEST(TableSideFields, ArchiveMembersAreKeyedByArchiveAndMemberAndOlderCataloguesGainTheColumns) {
  TempDir dir;
  const std::string path = dir.File("TROVANE.DBZ");
  RecordFacts facts;
  facts.format = "mod";
  facts.full_title = "kept";
  {
    // This catalogue already has the fact columns as plain columns but lacks the archive columns.
    auto old = Table::CreateTable(path, kCatalogueTable, CatalogueLayout(), kCatalogueIndexes,
                                  {.path = true, .content_hash = true,
                                   .searched = kCatalogueSearchedColumns,
                                   .plain = kRecordFactColumns});
    SideFields side = Side("/m/OLD.MOD", Hash(1));
    SetRecordFacts(side, facts);
    old->InsertRecord(Track("OLD.MOD").Bytes(), side);
  }
  auto table = OpenCatalogue(path);
  EXPECT_EQ(CheckIntegrity(*table), "ok");
  ASSERT_TRUE(table->SeekPath("/m/OLD.MOD"));
  EXPECT_EQ(RecordFactsOf(table->RetrieveSideFields()), facts);
  // A record that has a path has no archive member.
  EXPECT_FALSE(ArchiveMemberOf(table->RetrieveSideFields()).has_value());

  // A side with no path, the hash Hash(1) and an archive member made from the given archive and
  // member name, with 100 and 200 as its other two values.
  const auto member = [](std::string archive, std::string in) {
    SideFields side{std::nullopt, Hash(1), {}};
    SetArchiveMember(side, {std::move(archive), std::move(in), 100, 200});
    return side;
  };
  table->InsertRecord(Track("SONG.MOD").Bytes(), member("/m/a.zip", "x/SONG.MOD"));
  const std::int64_t first = table->CurrentRowId();
  EXPECT_EQ(ArchiveMemberOf(table->RetrieveSideFields()),
            (ArchiveMember{"/m/a.zip", "x/SONG.MOD", 100, 200}));
  // Records without a path that share a name: typed ones may not, members of archives may.
  table->InsertRecord(Track("SONG.MOD").Bytes(), member("/m/b.zip", "SONG.MOD"));
  // One typed SONG.MOD is allowed beside the two archive members of that name, but a second typed
  // one clashes on the unique index.
  table->InsertRecord(Track("SONG.MOD").Bytes());
  ExpectError([&] { table->InsertRecord(Track("SONG.MOD").Bytes()); },
              "Duplicate value for unique index", ErrorKind::kRecord);
  // One member, one record.
  ExpectError(
      [&] { table->InsertRecord(Track("OTHER.MOD").Bytes(), member("/m/a.zip", "x/SONG.MOD")); },
      "Duplicate value for unique index", ErrorKind::kRecord);
  table->InsertRecord(Track("OTHER.MOD").Bytes(), member("/m/a.zip", "OTHER.MOD"));
  // Lookup by archive text returns both members of /m/a.zip in the order they were inserted, while
  // "/m", only a prefix of that text, matches nothing.
  EXPECT_EQ(table->RowsWithPlainText("/m/a.zip"),
            (std::vector<std::int64_t>{first, table->CurrentRowId()}));
  EXPECT_TRUE(table->RowsWithPlainText("/m").empty());
  // A member with a hash its loose copy shares is in the duplicates, with where it is.
  std::vector<std::optional<ArchiveMember>> grouped;
  // OLD.MOD and the three members share Hash(1), making one group of four: the loose OLD.MOD
  // first, without a member, and OTHER.MOD last.
  table->ForEachDuplicateGroup([&](std::span<const DuplicateRecord> group) {
    for (const DuplicateRecord& row : group) grouped.push_back(ArchiveMemberOf(row.side));
  });
  ASSERT_EQ(grouped.size(), 4u);
  EXPECT_FALSE(grouped[0].has_value());
  EXPECT_EQ(grouped[3]->member, "OTHER.MOD");
  EXPECT_EQ(CheckIntegrity(*table), "ok");
}

// An upgrade that fails part way (here at every point where a write can fail) leaves the file
// exactly as it was, and the next opening upgrades it.
TEST(TableSideFields, AnUpgradeThatFailsLeavesTheOldFileAsItWas) {
  TempDir dir;
  const std::string path = dir.File("TROVANE.DBZ");
  MakeCatalogueWithoutSideColumns(path);
  // The raw bytes are kept so that each failed upgrade can be checked to leave the file unchanged
  // byte for byte.
  const std::string original = FileBytes(path);
  std::vector<std::pair<std::string, Names>> before;
  {
    auto old = Table::OpenTable(path, kCatalogueTable, CatalogueLayout());
    before = EveryOrder(*old);
  }
  ASSERT_EQ(FileBytes(path), original);
  int failures = 0;
  // Each pass allows 512 more bytes of writes before the disk reports full, so the failures move
  // later into the upgrade until one pass completes; 4 << 20, or 4194304 bytes, bounds the search.
  for (std::int64_t budget = 0;; budget += 512) {
    ASSERT_LT(budget, 4 << 20) << "the upgrade never succeeded";
    bool opened = false;
    {
      WriteFaults faults(WriteFaults::Fault::kDiskFull, budget);
      try {
        OpenCatalogue(path).reset();  // closed before the faults end
        opened = true;
      } catch (const Error& error) {
        ++failures;
        // A failed upgrade must surface as a catalogue error, not as a record error.
        EXPECT_EQ(error.kind(), ErrorKind::kCatalogue);
      }
    }
    if (opened) {
      auto upgraded = OpenCatalogue(path);
      EXPECT_EQ(EveryOrder(*upgraded), before) << "budget " << budget;
      upgraded->InsertRecord(Track("NEW.MOD").Bytes(), Side("/new"));
      EXPECT_TRUE(upgraded->SeekPath("/new"));
      EXPECT_EQ(CheckIntegrity(*upgraded), "ok");
      break;
    }
    // After a failure the file holds its original bytes, and an old table opened on it keeps its
    // orders and has no path.
    ASSERT_EQ(FileBytes(path), original) << "budget " << budget;
    auto old = Table::OpenTable(path, kCatalogueTable, CatalogueLayout());
    EXPECT_EQ(EveryOrder(*old), before) << "budget " << budget;
    EXPECT_FALSE(old->SeekPath("/new"));
  }
  // More than one failure shows that faults struck inside the upgrade, not only before it began.
  EXPECT_GT(failures, 1) << "the upgrade itself never failed";
}

// Each test gets a new empty catalogue; dir_ is declared before table_, so the directory exists by
// the time table_ is initialised from it.
class SideFieldsOnATable : public ::testing::Test {
 protected:
  TempDir dir_;
  std::unique_ptr<Table> table_ = OpenCatalogue(dir_.File("TROVANE.DBZ"));
};

TEST_F(SideFieldsOnATable, PathsOfAnyBytesRoundTripAndAreFoundByOneSeek) {
  // Paths are taken as bytes: blanks, bytes that are not UTF-8, a newline, an embedded NUL kept by
  // the explicit length 19, a 5001-byte path and the empty path must each come back as inserted.
  const std::vector<std::string> paths = {
      "/music/with blanks/a b.mod",
      "/music/\xff\xfe not utf-8 \x80.mod",
      "/music/new\nline.mod",
      std::string("/music/nul\0byte.mod", 19),
      "/" + std::string(5000, 'x'),
      "",
  };
  for (std::size_t i = 0; i < paths.size(); ++i) {
    table_->InsertRecord(Track("F" + std::to_string(i)).Bytes(),
                         Side(paths[i], Hash(static_cast<std::uint8_t>(i))));
  }
  table_->SetIndex("FileName");
  // The seeks below never go back to the start, so each one must find its record from wherever the
  // previous seek left the table.
  table_->MoveFirst();
  for (std::size_t i = 0; i < paths.size(); ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(table_->SeekPath(paths[i]));
    EXPECT_EQ(CurrentName(*table_), "F" + std::to_string(i));
    EXPECT_EQ(table_->RetrieveSideFields(), Side(paths[i], Hash(static_cast<std::uint8_t>(i))));
  }
  // This path differs from a stored one only by a missing directory, so it is not found.
  EXPECT_FALSE(table_->SeekPath("/music/a b.mod"));
  EXPECT_EQ(CurrentName(*table_), "F5") << "a path not found leaves the position";
  EXPECT_EQ(CheckIntegrity(*table_), "ok");
}

TEST_F(SideFieldsOnATable, SeekPathLandsInTheCurrentOrder) {
  table_->InsertRecord(Track("C", 1).Bytes(), Side("/c"));
  table_->InsertRecord(Track("A", 3).Bytes(), Side("/a"));
  table_->InsertRecord(Track("B", 2).Bytes(), Side("/b"));
  // FileSize order is C (1), B (2), A (3): SeekPath lands on B, and the moves then follow size
  // order, giving A after it and C before it.
  table_->SetIndex("FileSize");
  ASSERT_TRUE(table_->SeekPath("/b"));
  table_->MoveNext();
  EXPECT_EQ(CurrentName(*table_), "A");
  ASSERT_TRUE(table_->SeekPath("/b"));
  table_->MovePrevious();
  EXPECT_EQ(CurrentName(*table_), "C");
}

TEST_F(SideFieldsOnATable, ReadingByPathLeavesThePositionAlone) {
  table_->InsertRecord(Track("C", 1).Bytes(), Side("/c"));
  table_->InsertRecord(Track("A", 3).Bytes(), Side("/a"));
  table_->InsertRecord(Track("B", 2).Bytes());
  table_->SetIndex("FileSize");
  table_->MoveFirst();  // on C
  TrackRecord found = Track("untouched");
  // The record with path /a is copied into found, while the table stays where it was.
  ASSERT_TRUE(table_->ReadRecordByPath("/a", found.Bytes()));
  EXPECT_EQ(found, Track("A", 3));
  // B was stored without a path, so neither /b nor the empty path reaches it.
  EXPECT_FALSE(table_->ReadRecordByPath("/b", found.Bytes()));
  EXPECT_FALSE(table_->ReadRecordByPath("", found.Bytes()));
  EXPECT_EQ(found, Track("A", 3)) << "a path not found leaves the buffer";
  EXPECT_EQ(CurrentName(*table_), "C");
  // The table is still on C, so the next record in size order is B.
  table_->MoveNext();
  EXPECT_EQ(CurrentName(*table_), "B");
}

TEST_F(SideFieldsOnATable, ATakenPathIsRefusedAsADuplicateAndWritesNothing) {
  table_->InsertRecord(Track("A").Bytes(), Side("/a"));
  table_->InsertRecord(Track("B").Bytes(), Side("/b"));
  ExpectError([&] { table_->InsertRecord(Track("C").Bytes(), Side("/a")); },
              ErrorText(ErrorCode::kDuplicate), ErrorKind::kRecord);
  EXPECT_EQ(CurrentName(*table_), "B") << "a refused insert leaves the position";
  // An update onto another record's path is refused too, and B keeps /b.
  ExpectError([&] { table_->UpdateRecord(Track("B").Bytes(), Side("/a")); },
              ErrorText(ErrorCode::kDuplicate), ErrorKind::kRecord);
  EXPECT_EQ(table_->RetrieveSideFields().path, "/b");

  // Inside a group, the refused record alone is left out.
  table_->BeginGroup();
  table_->InsertRecord(Track("D").Bytes(), Side("/d"));
  ExpectError([&] { table_->InsertRecord(Track("E").Bytes(), Side("/b")); },
              ErrorText(ErrorCode::kDuplicate), ErrorKind::kRecord);
  // D and F, inserted around the refused E in the same group, are both kept, giving four records
  // in all.
  table_->InsertRecord(Track("F").Bytes(), Side("/f"));
  table_->EndGroup();
  table_->SetIndex("FileName");
  EXPECT_EQ(NamesInOrder(*table_), (Names{"A", "B", "D", "F"}));
  EXPECT_EQ(table_->RecordCount(), 4);
  EXPECT_EQ(CheckIntegrity(*table_), "ok");
}

TEST_F(SideFieldsOnATable, RecordsWithoutAPathAreManyAndUpdatesKeepOrChangeTheSideFields) {
  // Three records without a path can exist together, and the last one inserted, C, is left
  // current.
  for (const char* name : {"A", "B", "C"}) table_->InsertRecord(Track(name).Bytes());
  EXPECT_EQ(table_->RetrieveSideFields(), SideFields{});
  table_->UpdateRecord(Track("C", 5).Bytes(), Side("/c", Hash(3)));
  EXPECT_EQ(table_->RetrieveSideFields(), Side("/c", Hash(3)));
  // An update with no side-fields argument keeps the stored side fields, while passing empty
  // SideFields clears them, after which /c can no longer be sought.
  table_->UpdateRecord(Track("C", 6).Bytes());
  EXPECT_EQ(table_->RetrieveSideFields(), Side("/c", Hash(3))) << "kept by a plain update";
  table_->UpdateRecord(Track("C", 7).Bytes(), SideFields{});
  EXPECT_EQ(table_->RetrieveSideFields(), SideFields{}) << "cleared";
  EXPECT_FALSE(table_->SeekPath("/c"));

  // Once its record is deleted there is no current record, so reading side fields fails with a
  // record error.
  table_->DeleteRecord();
  ExpectError([&] { table_->RetrieveSideFields(); }, ErrorText(ErrorCode::kNoCurrentRecord),
              ErrorKind::kRecord);
  EXPECT_EQ(table_->RecordCount(), 2);
  EXPECT_EQ(CheckIntegrity(*table_), "ok");
}

TEST_F(SideFieldsOnATable, DuplicateGroupsAreTheRecordsWithEqualHashes) {
  struct Row {
    const char* name;
    std::optional<ContentHashBytes> hash;
  };
  // Hash(1) is held by B and F, Hash(2) by A, D and H, Hash(3) by E alone, and C and G have no
  // hash.
  const Row rows[] = {{"A", Hash(2)}, {"B", Hash(1)}, {"C", std::nullopt}, {"D", Hash(2)},
                      {"E", Hash(3)}, {"F", Hash(1)}, {"G", std::nullopt}, {"H", Hash(2)}};
  for (const Row& row : rows) {
    table_->InsertRecord(Track(row.name).Bytes(),
                         SideFields{"/" + std::string(row.name), row.hash});
  }
  table_->SetIndex("FileName");
  table_->SeekKey("C");
  std::vector<Names> groups;
  table_->ForEachDuplicateGroup([&](std::span<const DuplicateRecord> group) {
    Names names;
    for (const DuplicateRecord& entry : group) {
      TrackRecord record{};
      // The record bytes are copied into a TrackRecord to read its name; the path can be
      // dereferenced because every row here was given one.
      std::copy(entry.record.begin(), entry.record.end(), record.Bytes().begin());
      names.push_back(testing::Trimmed(record.FileName.View()) + " " + *entry.side.path);
      EXPECT_EQ(entry.side.content_hash, group.front().side.content_hash);
    }
    groups.push_back(names);
  });
  // Only hashes that two or more records share form groups, so E, C and G are left out, and the
  // Hash(1) group comes before the Hash(2) group even though A was inserted first.
  EXPECT_EQ(groups, (std::vector<Names>{{"B /B", "F /F"}, {"A /A", "D /D", "H /H"}}));
  EXPECT_EQ(CurrentName(*table_), "C") << "the walk leaves the position";
}

// The one-walk pass gives, in every order, what moving record by record and asking for each
// record's side fields gives, module facts included; it ends at end, or where it was when the
// visitor stops it.
TEST_F(SideFieldsOnATable, EachRecordWithAllItsSideFieldsInOneWalk) {
  RecordFacts facts;
  facts.format = "it";
  facts.channels = 64;
  facts.message = std::string("a\0b\x1b\xff", 5);
  facts.instrument_names = "lead\nbass";
  SideFields with_facts = Side("/m/B.IT", Hash(7));
  SetRecordFacts(with_facts, facts);
  table_->InsertRecord(Track("B.IT", 2).Bytes(), with_facts);
  table_->InsertRecord(Track("C.MOD", 1).Bytes(), Side("/m/C.MOD", Hash(1)));
  // A.TYPED has no side fields, so the pass must report empty ones for it.
  table_->InsertRecord(Track("A.TYPED", 3).Bytes());

  using Seen = std::vector<std::pair<std::string, SideFields>>;
  // The orders are: insertion order B.IT, C.MOD, A.TYPED; FileName order A.TYPED, B.IT, C.MOD;
  // FileSize order C.MOD (1), B.IT (2), A.TYPED (3).
  for (const std::string index : {"", "FileName", "FileSize"}) {
    SCOPED_TRACE(index);
    table_->SetIndex(index);
    Seen moved;
    // The reference result: moving record by record and asking each record for its side fields.
    for (table_->MoveFirst(); !table_->AtEnd(); table_->MoveNext()) {
      moved.emplace_back(CurrentName(*table_), table_->RetrieveSideFields());
    }
    table_->MoveFirst();
    Seen walked;
    table_->ForEachRecord([&](std::span<const std::byte> bytes, SideFields&& side) {
      TrackRecord record{};
      std::copy(bytes.begin(), bytes.end(), record.Bytes().begin());
      walked.emplace_back(testing::Trimmed(record.FileName.View()), std::move(side));
    });
    EXPECT_EQ(walked, moved);
    // After the pass the table is at end and not at start, and MovePrevious lands on the last
    // record of the same order.
    EXPECT_TRUE(table_->AtEnd());
    EXPECT_FALSE(table_->AtStart());
    table_->MovePrevious();
    EXPECT_EQ(CurrentName(*table_), moved.back().first) << "the order stays";
  }
  ASSERT_TRUE(table_->SeekPath("/m/B.IT"));
  EXPECT_EQ(RecordFactsOf(table_->RetrieveSideFields()), facts);

  struct Stop {};
  table_->SetIndex("FileName");
  table_->SeekKey("B");
  // The visitor throws on the first record it gets, and the exception leaves ForEachRecord
  // unchanged.
  EXPECT_THROW(table_->ForEachRecord([](std::span<const std::byte>, SideFields&&) { throw Stop{}; }),
               Stop);
  EXPECT_EQ(CurrentName(*table_), "B.IT") << "a pass that is stopped leaves the position";
  table_->MoveNext();
  EXPECT_EQ(CurrentName(*table_), "C.MOD");
  table_->InsertRecord(Track("D.MOD").Bytes(), Side("/m/D.MOD"));
  EXPECT_EQ(CheckIntegrity(*table_), "ok") << "no read was left open across the write";
}

TEST(TableSideFields, APassOverAnEmptyTableLeavesItAtStartAndAtEnd) {
  TempDir dir;
  auto table = OpenCatalogue(dir.File("TROVANE.DBZ"));
  table->SetIndex("FileName");
  int visits = 0;
  // With no records the visitor is never called, and the table reports being both at start and at
  // end.
  table->ForEachRecord([&](std::span<const std::byte>, SideFields&&) { ++visits; });
  EXPECT_EQ(visits, 0);
  EXPECT_TRUE(table->AtStart());
  EXPECT_TRUE(table->AtEnd());
}

}  // namespace
}  // namespace trovane
