// Bytes that come from data (a module's title, a file's name, what the user types) never reach
// the terminal as control codes: each shows as its code page 437 glyph, so a title cannot
// clear the screen, retitle the window or ring the bell.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "catalogue/catalogue.h"
#include "e2e/session_steps.h"
#include "support/module_files.h"
#include "support/module_set.h"
#include "support/pty_session.h"
#include "support/temp_catalogue.h"

namespace trovane {
namespace {

using K = PtySession;

// A title of 19 bytes, the most a header gives: erase display, a C1 control sequence introducer,
// an operating system command that retitles the window, ended by BEL.
constexpr std::string_view kHostileTitle =
    "\x1b[2Jab\x9b"
    "cd\x1b]0;pwned\x07";
// The same as code page 437 glyphs: ← for ESC, ¢ for 0x9B, • for BEL.
constexpr std::string_view kHostileGlyphs = "←[2Jab¢cd←]0;pwned•";

// File names holding the same bytes. A name is read in the locale's encoding (UTF-8) and a
// character with no code page 437 form, control codes included, becomes "?".
constexpr std::string_view kHostileNames[] = {
    "\x1b]0;pwned\x07.mod",  // ?]0;pwned?.mod
    "\x1b[2Jq\x9b.mod",      // ?[2Jq?.mod: a lone 0x9B is no UTF-8 at all
    "\xc2\x9bz.mod",         // ?z.mod: U+009B, the C1 introducer as a character
};

// What in the program's output could only have come from the data; empty when nothing.
std::string DataReachedTheTerminal(const std::string& output, bool beeps) {
  std::string found;
  for (const std::string_view sequence : {"\x1b]0;pwned", "\x1b[2Ja", "\x1b[2Jq", "\x1b[2Jx"}) {
    if (output.find(sequence) != std::string::npos) found += "an escape sequence from data; ";
  }
  if (!beeps && output.find('\x07') != std::string::npos) found += "a BEL byte; ";
  // Everything else the program writes is UTF-8 text and the terminal's own sequences: a byte
  // that is not part of a well-formed character, or a C1 control, came from the data.
  for (std::size_t i = 0; i < output.size();) {
    const auto lead = static_cast<unsigned char>(output[i]);
    const int extra = lead < 0x80             ? 0
                      : (lead & 0xE0) == 0xC0 ? 1
                      : (lead & 0xF0) == 0xE0 ? 2
                      : (lead & 0xF8) == 0xF0 ? 3
                                              : -1;
    if (extra < 0 || i + static_cast<std::size_t>(extra) >= output.size()) {
      found += "a byte that is no UTF-8 at offset " + std::to_string(i) + "; ";
      ++i;
      continue;
    }
    char32_t c = extra == 0 ? lead : lead & (0x3F >> extra);
    bool well_formed = true;
    for (int k = 1; k <= extra; ++k) {
      const auto next = static_cast<unsigned char>(output[i + static_cast<std::size_t>(k)]);
      well_formed = well_formed && (next & 0xC0) == 0x80;
      c = (c << 6) | (next & 0x3F);
    }
    if (!well_formed) {
      found += "a byte that is no UTF-8 at offset " + std::to_string(i) + "; ";
      ++i;
      continue;
    }
    if (c >= 0x80 && c <= 0x9F) found += "a C1 control at offset " + std::to_string(i) + "; ";
    i += static_cast<std::size_t>(extra) + 1;
  }
  return found;
}

TEST(DataReachedTheTerminal, SeesWhatRawDataWouldHaveSent) {
  EXPECT_EQ(DataReachedTheTerminal("\x1b[H\x1b[2J\x1b[7;4Hplain \xe2\x86\x90 text", false), "");
  for (const std::string_view raw : {"\x1b]0;pwned\x07", "x\x07y",
                                     "a\x9b"
                                     "b",
                                     "a\xc2\x9b"
                                     "b",
                                     "\x1b[2Jab"}) {
    EXPECT_NE(DataReachedTheTerminal("\x1b[Htext " + std::string(raw) + " text", false), "");
  }
}

class TerminalSafety : public ::testing::Test {
 protected:
  PtySession::Options Options(std::vector<std::string> args = {}) const {
    PtySession::Options options;
    options.env["TROVANE_DB"] = catalogue;
    options.args = std::move(args);
    return options;
  }

  TempDir dir;
  std::string catalogue = dir.File("TROVANE.DBZ");
  std::filesystem::path modules = dir.path() / "mods";
};

TEST_F(TerminalSafety, HostileTitlesAndFileNamesShowAsGlyphsOnTheFormAndInBoxes) {
  std::filesystem::create_directory(modules);
  WriteModule((modules / "HOSTILE.MOD").string(), std::string(kHostileTitle) + '\0');
  for (const std::string_view name : kHostileNames) {
    WriteModule((modules / std::string(name)).string(), std::string("plain") + '\0');
  }
  {
    PtySession session(Options({modules.string()}));
    // The first record in file-name order, then the others.
    for (const char* shown : {"?[2Jq?.mod", "?]0;pwned?.mod", "?z.mod", "HOSTILE.MOD"}) {
      ASSERT_TRUE(session.WaitForText(shown)) << "expected " << shown << "\n" << session.Screen();
      session.Send(K::Alt('N'));
    }
    EXPECT_TRUE(session.ScreenHas(kHostileGlyphs)) << session.Screen();
    QuitAnsweringYes(session);
    EXPECT_EQ(DataReachedTheTerminal(session.Output(), false), "");
  }
  {
    // A copy imported: the duplicate question names each file, in the listing's byte order.
    const std::filesystem::path copy = modules.parent_path() / "copy";
    std::filesystem::copy(modules, copy);
    PtySession session(Options({copy.string()}));
    for (const char* asked : {"?[2Jq?.mod is already", "?]0;pwned?.mod is already",
                              "HOSTILE.MOD is already", "?z.mod is already"}) {
      ASSERT_TRUE(session.WaitForText(asked)) << "expected " << asked << "\n" << session.Screen();
      session.Send("n");
    }
    ASSERT_TRUE(session.WaitFor([&] { return !session.ScreenHas("is already"); }));
    QuitAnsweringYes(session);
    EXPECT_EQ(DataReachedTheTerminal(session.Output(), false), "");
  }

  // The bytes themselves are kept.
  const auto table = OpenCatalogue(catalogue);
  std::vector<std::string> names;
  for (const ModuleFile& row : ReadCatalogueRows(*table)) {
    names.push_back(row.name);
    if (row.name == "HOSTILE.MOD") {
      EXPECT_EQ(row.title, kHostileTitle);
    }
  }
  EXPECT_EQ(names,
            (std::vector<std::string>{"?[2Jq?.mod", "?]0;pwned?.mod", "?z.mod", "HOSTILE.MOD"}));
}

TEST_F(TerminalSafety, TypedGlyphsAreStoredAsTheirBytesAndShownAsGlyphsAgain) {
  PtySession session(Options());
  ASSERT_TRUE(session.WaitForText("Track Title:")) << session.Screen();
  session.Send(K::kTab);
  session.Send(K::kBackTab);  // the name field, its text selected
  session.Send("TYPED.MOD");
  for (int field = 0; field < 4; ++field)
    session.Send(K::kTab);  // to the title
  session.Send(kHostileGlyphs);
  ASSERT_TRUE(session.WaitForText(kHostileGlyphs)) << session.Screen();
  session.Send(K::Ctrl('A'));
  session.Send(K::Ctrl('C'));
  ASSERT_TRUE(session.WaitFor([&] { return !session.ScreenHas("TYPED.MOD"); }));
  session.Send(K::Ctrl('T'));  // read back from the catalogue
  ASSERT_TRUE(session.WaitForText(kHostileGlyphs)) << session.Screen();
  EXPECT_TRUE(session.ScreenHas("TYPED.MOD"));
  QuitAnsweringYes(session);
  EXPECT_EQ(DataReachedTheTerminal(session.Output(), false), "");

  const auto table = OpenCatalogue(catalogue);
  const auto rows = ReadCatalogueRows(*table);
  ASSERT_EQ(rows.size(), 1U);
  EXPECT_EQ(rows[0].title, kHostileTitle);
}

TEST_F(TerminalSafety, TypedControlCharactersAreIgnoredAndNeverEchoed) {
  PtySession session(Options());
  ASSERT_TRUE(session.WaitForText("Track Title:")) << session.Screen();
  session.Send(K::kTab);
  session.Send(K::kBackTab);
  session.Send("AB");
  // C1 controls as characters mean nothing to a field; a character with no code page 437 form
  // (the euro sign) is refused with a beep.
  for (const char* typed : {"\xc2\x9b", "\xc2\x85", "\xc2\x90", "€"})
    session.Send(typed);
  session.Send("CD");
  ASSERT_TRUE(session.WaitForText("ABCD")) << session.Screen();
  session.Send(K::Ctrl('A'));
  QuitAnsweringYes(session);
  EXPECT_NE(session.Output().find('\x07'), std::string::npos) << "the euro sign got no beep";
  EXPECT_EQ(DataReachedTheTerminal(session.Output(), true), "");

  const auto table = OpenCatalogue(catalogue);
  const auto rows = ReadCatalogueRows(*table);
  ASSERT_EQ(rows.size(), 1U);
  EXPECT_EQ(rows[0].name, "ABCD");
}

}  // namespace
}  // namespace trovane
