// The real program writing a report to a destination that keeps it waiting: it still answers
// the terminal, and a destination that cannot be opened is reported on the screen.
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/pty_session.h"
#include "support/temp_catalogue.h"

namespace trovane {
namespace {

using K = PtySession;

class ReportWaits : public ::testing::Test {
 protected:
  void SetUp() override {
    std::vector<TrackRecord> records;
    for (int i = 0; i < 200; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "R%05d.MOD", i);
      records.push_back(MakeRecord(name, "title", 1000 + i, 5));
    }
    FillCatalogue(catalogue, records);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  }
  PtySession::Options Options() const {
    PtySession::Options options;
    options.env["TROVANE_DB"] = catalogue;
    return options;
  }
  static void FileListTo(PtySession& session, const std::string& answer) {
    ASSERT_TRUE(session.WaitForText("Track Title:")) << session.Screen();
    session.Send(K::Alt('R'));
    session.Send(K::kEnter);
    ASSERT_TRUE(session.WaitForText("Send the File List Where?")) << session.Screen();
    session.Send(answer);  // replaces the selected default, PRN
    session.Send(K::kEnter);
  }

  TempDir dir;
  std::string catalogue = dir.File("TROVANE.DBZ");
  std::string fifo = dir.File("fifo");
};

TEST_F(ReportWaits, SigtermEndsTheProgramWhileAFifoTakesNothing) {
  // The test holds the read end and never reads; a small FIFO fills with the first lines.
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  const int capacity = fcntl(reader, F_SETPIPE_SZ, 4096);
  ASSERT_GT(capacity, 0);
  PtySession session(Options());
  FileListTo(session, fifo);
  const auto full = [&] {
    int held = 0;
    return ioctl(reader, FIONREAD, &held) == 0 && held >= capacity;
  };
  ASSERT_TRUE(session.WaitFor(full)) << session.Screen();

  kill(session.pid(), SIGTERM);
  EXPECT_EQ(session.WaitForExit(), 128 + SIGTERM);
  EXPECT_FALSE(session.AlternateScreen());
  EXPECT_FALSE(LeftCursorHidden(session.Output()));
  close(reader);
}

// The terminal is resized while the report is under way: the form is drawn again whole at the
// new size (centred) without waiting for the report to end.
TEST_F(ReportWaits, AResizeWhileAFifoTakesNothingRedrawsTheForm) {
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  const int capacity = fcntl(reader, F_SETPIPE_SZ, 4096);
  ASSERT_GT(capacity, 0);
  PtySession session(Options());
  FileListTo(session, fifo);
  const auto full = [&] {
    int held = 0;
    return ioctl(reader, FIONREAD, &held) == 0 && held >= capacity;
  };
  ASSERT_TRUE(session.WaitFor(full)) << session.Screen();

  session.Resize(31, 100);
  // Centred: the form's title row, screen row 1, is terminal row 3 + 1; its frame's corners
  // stand at columns 10 + 1 and 10 + 78.
  ASSERT_TRUE(session.WaitFor([&] {
    return session.Row(4).find("Trovane") != std::string::npos &&
           session.Cell(4, 11) == U'\u2554' && session.Cell(4, 88) == U'\u2557';
  })) << session.Screen();
  EXPECT_TRUE(session.ScreenHas("Track Title:")) << session.Screen();
  EXPECT_EQ(session.Row(1).find_first_not_of(' '), std::string::npos) << session.Screen();

  kill(session.pid(), SIGTERM);
  EXPECT_EQ(session.WaitForExit(), 128 + SIGTERM);
  close(reader);
}

TEST_F(ReportWaits, AFifoWithNoReaderIsReportedWithItsPathAndTheProgramGoesOn) {
  PtySession session(Options());
  FileListTo(session, fifo);
  ASSERT_TRUE(session.WaitForText("Device unavailable")) << session.Screen();
  EXPECT_TRUE(session.ScreenHas(fifo)) << session.Screen();
  session.Send(K::kEnter);
  ASSERT_TRUE(session.WaitFor([&] { return !session.ScreenHas("Device unavailable"); }));
  session.Send(K::Ctrl('R'));
  EXPECT_TRUE(session.WaitForText("200 Records Total")) << session.Screen();
}

}  // namespace
}  // namespace trovane
