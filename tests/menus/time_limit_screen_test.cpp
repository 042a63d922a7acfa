// SPDX-License-Identifier: GPL-3.0-or-later
#include "menus/time_limit_screen.h"

#include <gtest/gtest.h>

#include "support/fake_platform.h"
#include "support/screen_fixture.h"
#include "support/screen_text.h"

namespace stavorix::menus {
namespace {

using flow::ScreenId;
using testing::FakePlatform;
using testing::goldenScreen;
using testing::ScriptExhausted;

struct TimeLimitTest : testing::ScreenTest {};

TEST_F(TimeLimitTest, AsksOnRow10AndEchoesTheEntryFromColumn66) {
  for (bool colour : {false, true}) {
    ctx.state.colourMonitor = colour;
    // The colour the main menu leaves in force; the screen sets none of its own.
    const int inForce = colour ? 3 : 7;
    console.setColour(inForce, 0);
    host.keys("250.5\r");
    EXPECT_EQ(runTimeLimitScreen(ctx).id, ScreenId::MainMenu);
    EXPECT_EQ(host.shown.toString(), goldenScreen(R"(









             Enter time limit per answer (100-fast   3000-slow): 250.5
)"));
    EXPECT_EQ(testing::textAt(host.shown, 10, 66, 5), "250.5");
    for (int column = 14; column <= 70; ++column) {
      ASSERT_EQ(host.shown.at(10, column).colour.foreground, inForce) << column;
    }
  }
}

TEST_F(TimeLimitTest, AcceptsOnly100To3000AsTypedAndBeepsOnceForEachRefusal) {
  const struct {
    const char* typed;  // entries, each ended by Enter, the last one accepted
    float limit;
    int beeps;
  } cases[] = {
      {"100\r", 100, 0},
      {"3000\r", 3000, 0},
      {"250.5\r", 250.5F, 0},
      {"  1500 \r", 1500, 0},
      {"99.9\r100\r", 100, 1},
      {"3000.1\r3000\r", 3000, 1},
      {"99\r3001\r-500\r0\r1000\r", 1000, 4},
      {"\r2000\r", 2000, 1},       // Enter alone reads as 0
      {"abc\r2000\r", 2000, 0},    // not a number: asked again by the entry, no beep
      {"12x\r\r2500\r", 2500, 1},  // then Enter alone
      {"1e9\r300\r", 300, 0},      // not wholly a number
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    testing::ScreenRun run;
    FakePlatform& fresh = run.host;
    flow::Context& freshCtx = run.ctx;
    fresh.keys(c.typed);
    EXPECT_EQ(runTimeLimitScreen(freshCtx).id, ScreenId::MainMenu);
    EXPECT_EQ(fresh.pendingKeys(), 0U);  // keys left over: the screen took a value too early
    EXPECT_EQ(freshCtx.state.timeLimit, c.limit);
    EXPECT_EQ(fresh.beepCount(), c.beeps);
  }
}

TEST_F(TimeLimitTest, ARefusedValueClearsTheScreenAndAsksAgain) {
  host.keys("50\r");
  EXPECT_THROW(runTimeLimitScreen(ctx), ScriptExhausted);
  EXPECT_EQ(host.beepCount(), 1);
  EXPECT_EQ(host.shown.toString(), goldenScreen(R"(









             Enter time limit per answer (100-fast   3000-slow):
)"));
  EXPECT_EQ(console.screen().cursorRow(), 10);
  EXPECT_EQ(console.screen().cursorColumn(), 66);
  EXPECT_EQ(ctx.state.timeLimit, 1000);  // nothing changes until a value is accepted
}

}  // namespace
}  // namespace stavorix::menus
