#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app.h"
#include "catalogue/track_record.h"
#include "support/scripted_toolkit.h"
#include "support/temp_catalogue.h"

namespace trovane {

// Commands run as the program runs them: a real catalogue in a directory of the test's own,
// the Load event and every click going through the binding table, and a toolkit that answers
// boxes from a queue.
class CommandTest : public ::testing::Test {
 protected:
  // Stores `records` in the catalogue before the program starts.
  void Fill(std::initializer_list<TrackRecord> records) {
    FillCatalogue(path, std::span<const TrackRecord>(records.begin(), records.size()));
  }
  void Fill(const std::vector<TrackRecord>& records) { FillCatalogue(path, records); }
  // Runs the Load event.
  void Start();
  void Click(ControlId control) { toolkit.Click(control); }
  std::string Text(ControlId control) const { return toolkit.GetText(control); }
  // Types the record's fields into the form as the user would.
  void Type(const TrackRecord& record);
  // The file name on show, without its trailing blanks.
  std::string ShownName() const;
  // Every row's file name ("(blank)" for none) and title in the current index's order, as
  // "NAME/title NAME ...", read through a second connection so the program's position stays.
  std::string Rows() const;

  TempDir dir;
  std::string path = dir.File("TROVANE.DBZ");
  ScriptedToolkit toolkit;
  App app{toolkit, {}, path};
};

}  // namespace trovane
