// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/program.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "app/error_screen.h"
#include "support/fake_platform.h"
#include "support/screen_fixture.h"
#include "support/screen_text.h"

namespace stavorix::app {

using flow::Context;
using flow::Next;
using flow::ScreenId;
namespace {

using platform::FailureCode;
using platform::FailurePlace;
using platform::PlatformError;
using testing::goldenScreen;

struct ProgramTest : testing::ScreenTest {};

TEST_F(ProgramTest, ErrorScreenReportsCodeAndPlaceInTheColourInForce) {
  console.setColour(3, 0);
  host.keys("x");  // any key goes on
  const Next next =
      showErrorScreen(ctx, PlatformError(static_cast<FailureCode>(7), static_cast<FailurePlace>(12)));
  EXPECT_EQ(next.id, ScreenId::MainMenu);
  EXPECT_EQ(host.beepCount(), 3);
  EXPECT_EQ(host.shown.toString(), goldenScreen(R"(
Error 7  has occurred in 12 .

Perhaps your printer isn't turned on, or some other device is
malfunctioning.  Please call tech support for assistance.

Press ENTER to continue.
)"));
  EXPECT_EQ(host.shown.at(1, 1).colour.foreground, 3);
}

TEST_F(ProgramTest, AFailureInAScreenShowsTheErrorScreenThenTheMenuWithStateKept) {
  ctx.state.colourMonitor = true;
  ctx.state.timeLimit = 250.5F;
  ctx.state.round.score = 4000;
  host.keys("x");
  // The loop's handling, as runProgram applies it to a failing screen.
  Next next = showErrorScreen(ctx, PlatformError(FailureCode::diskFull, FailurePlace::recordWrite));
  host.keys("q");
  next = runScreen(next, ctx);
  EXPECT_EQ(next.id, ScreenId::Quit);
  EXPECT_TRUE(ctx.state.colourMonitor);
  EXPECT_EQ(ctx.state.timeLimit, 250.5F);
  EXPECT_EQ(ctx.state.round.score, 0);
  EXPECT_EQ(host.shown.rowText(1).substr(31, 18), "STAVorix MAIN MENU");
}

// The loop's own handling of a screen that fails: the score pages meet a table that has become a
// directory, the error screen reports it in the colour then in force, and the program goes on at the
// main menu with the monitor choice and the time limit kept.
TEST_F(ProgramTest, TheLoopTurnsAFailingScreenIntoTheErrorScreenThenTheMainMenu) {
  host.keepShownScreens = true;
  // Colour monitor; a time limit of 250.5; the pages, the treble page's key; the error screen's key;
  // quit.
  host.keys("cs250.5\rh xq\r");
  std::vector<ScreenId> ran;
  std::vector<std::pair<bool, float>> stateAtMenu;
  runProgram(console, [&](const Next& next, const Context& running) {
    ran.push_back(next.id);
    if (next.id == ScreenId::MainMenu) {
      stateAtMenu.emplace_back(running.state.colourMonitor, running.state.timeLimit);
    }
    if (next.id == ScreenId::HighScores) {
      host.memoryFiles().setKind("HIGHBASS.DAT", testing::MemoryFileSystem::Kind::directory);
    }
  });

  EXPECT_EQ(ran, (std::vector<ScreenId>{ScreenId::Startup, ScreenId::Title, ScreenId::ProbeTables,
                                        ScreenId::MainMenu, ScreenId::TimeLimit, ScreenId::MainMenu,
                                        ScreenId::HighScores, ScreenId::MainMenu, ScreenId::Quit}));
  EXPECT_EQ(stateAtMenu.back(), (std::pair<bool, float>{true, 250.5F}));
  const auto error =
      std::find_if(host.shownScreens.begin(), host.shownScreens.end(),
                   [](const platform::Screen& s) { return s.rowText(1).starts_with("Error"); });
  ASSERT_NE(error, host.shownScreens.end());
  EXPECT_EQ(error->rowText(1).substr(0, 28), "Error 5  has occurred in 1 .");
  EXPECT_EQ(error->rowText(6).substr(0, 24), "Press ENTER to continue.");
  EXPECT_EQ(error->at(1, 1).colour, (platform::Colour{3, 0}));  // the pages' cyan
  EXPECT_EQ(host.beepCount(), 3);
  EXPECT_EQ(host.memoryFiles().openCount(), 0);
  EXPECT_EQ(host.pendingKeys(), 0U);
}

TEST_F(ProgramTest, RestartGivesFreshState) {
  ctx.state.colourMonitor = true;
  ctx.state.timeLimit = 3000;
  ctx.state.round = {5, 2, 100, 1, 1, "D", 4};
  ctx.state.title = {9, true};
  console.setColour(3, 0);
  runScreen({ScreenId::Startup}, ctx);
  EXPECT_FALSE(ctx.state.colourMonitor);
  EXPECT_EQ(ctx.state.timeLimit, 1000);
  EXPECT_EQ(ctx.state.round.score, 0);
  EXPECT_EQ(ctx.state.round.answer, "");
  EXPECT_EQ(ctx.state.title.titleColour, 0);
  EXPECT_FALSE(ctx.state.title.scalePlayed);
  EXPECT_EQ(console.screen().colour(), (platform::Colour{7, 0}));
}

TEST_F(ProgramTest, TheWholeProgramRunsFromStartToQuit) {
  host.keys("q\r");
  runProgram(console);
  EXPECT_EQ(host.shown.rowText(22).substr(27, 31), "Press ENTER to conclude program");
  EXPECT_EQ(host.pendingKeys(), 0U);
}

}  // namespace
}  // namespace stavorix::app
