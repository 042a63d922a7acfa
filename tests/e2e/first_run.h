// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A user's shortest run of the program: the title, the monochrome main menu (which the start-up check
// of the score files precedes), the quit screen and a normal end.

#include <gtest/gtest.h>

#include <string>

#include "support/program_session.h"
#include "terminal_session.h"

namespace stavorix::e2e {

// A script for TerminalSession::Options that runs `program` with `arguments` (already quoted for sh).
inline std::string scriptRunning(const std::string& program, const std::string& arguments = "") {
  return R"(sh -c 'echo $$ > "$STAVORIX_PID_FILE"; exec "$0" "$@"' ')" + program + "' " + arguments;
}

// Takes the program from its title to the main menu (monochrome); a failure on the way is a failed
// assertion of the calling test.
inline void reachMainMenu(TerminalSession& session) {
  ASSERT_TRUE(session.waitForText(testing::titlePrompt)) << session.screenText();
  session.sendKeys("m");
  ASSERT_TRUE(session.waitForText("MAIN MENU")) << session.screenText();
}

// Goes from the title to the main menu and out through the quit screen.
inline void runToTheMainMenuAndQuit(TerminalSession& session) {
  ASSERT_NO_FATAL_FAILURE(reachMainMenu(session));
  EXPECT_TRUE(testing::quitFromMainMenu(session));
}

}  // namespace stavorix::e2e
