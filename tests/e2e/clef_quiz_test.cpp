// SPDX-License-Identifier: GPL-3.0-or-later
// A treble run of 20 questions played through a real terminal: the note is read off the screen, like a
// student would, and answered.

#include <gtest/gtest.h>

#include <string>

#include "quiz_player.h"
#include "support/program_session.h"
#include "terminal_session.h"

namespace stavorix::e2e {
namespace {

TEST(ClefQuizEndToEnd, ATrebleRunOfTwentyQuestionsReachesTheScore) {
  if (!TerminalSession::available()) GTEST_SKIP() << "tmux is not installed";
  TerminalSession session;
  ASSERT_TRUE(session.waitForText(testing::titlePrompt)) << session.screenText();
  session.sendKeys("m");
  ASSERT_TRUE(session.waitForText("MAIN MENU")) << session.screenText();
  ASSERT_NO_FATAL_FAILURE(playTrebleRun(session));
  const std::string screen = session.screenText();
  const std::size_t at = screen.find("YOUR SCORE IS:") + 14;
  const float score = std::stof(screen.substr(at));
  // Twenty right answers, each a fraction of the ten seconds allowed.
  EXPECT_GT(score, 20 * 2000);
  EXPECT_LE(score, 20 * 3000);
}

}  // namespace
}  // namespace stavorix::e2e
