#pragma once

// Steps that many end-to-end journeys share.
#include <gtest/gtest.h>

#include "support/pty_session.h"

namespace trovane {

// Ends the program as a user would, Alt+Q answered Yes, and expects a clean exit.
inline void QuitAnsweringYes(PtySession& session) {
  session.Send(PtySession::Alt('Q'));
  ASSERT_TRUE(session.WaitForText("Quit?")) << session.Screen();
  session.Send("y");
  EXPECT_EQ(session.WaitForExit(), 0);
}

}  // namespace trovane
