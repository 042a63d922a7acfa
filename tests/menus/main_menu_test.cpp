// SPDX-License-Identifier: GPL-3.0-or-later
#include "menus/main_menu.h"

#include <gtest/gtest.h>

#include "app/program.h"
#include "menus/quit_screen.h"
#include "support/fake_platform.h"
#include "support/screen_fixture.h"
#include "support/screen_text.h"

namespace stavorix::menus {
namespace {

using flow::ScreenId;
using platform::Key;
using testing::goldenScreen;
using testing::mainMenuScreen;

struct MenuTest : testing::ScreenTest {};

TEST_F(MenuTest, DrawsTheMenuInGreyAndLeavesTheMonitorColour) {
  for (bool colour : {false, true}) {
    ctx.state.colourMonitor = colour;
    console.setColour(2, 0);  // as a note-value question leaves it
    host.keys("Q");
    EXPECT_EQ(runMainMenu(ctx).id, ScreenId::Quit);
    EXPECT_EQ(host.shown.toString(), mainMenuScreen());
    for (int row = 1; row <= 18; ++row) {
      for (int column = 1; column <= 80; ++column) {
        if (host.shown.at(row, column).code != ' ') {
          ASSERT_EQ(host.shown.at(row, column).colour.foreground, 7);
        }
      }
    }
    EXPECT_EQ(console.screen().colour().foreground, colour ? 3 : 7);
  }
}

TEST_F(MenuTest, StartsAFreshQuizRunEveryTime) {
  ctx.state.round = {7, 3, 1234.5F, 99.0F, 2, "C", 11};
  host.keys("q");
  runMainMenu(ctx);
  const flow::QuizRound& round = ctx.state.round;
  EXPECT_EQ(round.questionNumber, 0);
  EXPECT_EQ(round.rank, 0);
  EXPECT_EQ(round.score, 0);
  EXPECT_EQ(round.startTime, 0);
  // The others are left as they are.
  EXPECT_EQ(round.tries, 2);
  EXPECT_EQ(round.answer, "C");
  EXPECT_EQ(round.noteRow, 11);
}

// The numbers a quiz draws after the menu follow from the clock at the visit alone, whatever was drawn
// before: every visit reseeds from the clock.
TEST_F(MenuTest, ReseedsTheRandomNumbersFromTheClockOnEveryVisit) {
  for (double clock : {36000.5, 36000.5, 41234.25, 36000.5}) {
    SCOPED_TRACE(clock);
    host.setClock(clock);
    host.keys("q");
    runMainMenu(ctx);
    platform::Console seededByHand{host};
    seededByHand.reseed(static_cast<float>(clock));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(console.random(), seededByHand.random());
    for (int i = 0; i < 10; ++i) console.random();  // what a quiz run would draw on
  }
}

TEST(MainMenuKeys, KeysToTheirChoices) {
  const struct {
    Key key;
    std::optional<ScreenId> choice;
  } cases[] = {
      {Key::character('T'), ScreenId::TrebleQuiz},
      {Key::character('t'), ScreenId::TrebleQuiz},
      {Key::character('B'), ScreenId::BassQuiz},
      {Key::character('b'), ScreenId::BassQuiz},
      {Key::character('A'), ScreenId::NoteValueQuiz},
      {Key::character('a'), ScreenId::NoteValueQuiz},
      {Key::character('1'), ScreenId::TrebleDisplay},
      {Key::character('2'), ScreenId::BassDisplay},
      {Key::character('3'), ScreenId::NoteValueDisplay},
      {Key::character('H'), ScreenId::HighScores},
      {Key::character('h'), ScreenId::HighScores},
      {Key::character('C'), ScreenId::ClearMenu},
      {Key::character('c'), ScreenId::ClearMenu},
      {Key::character('S'), ScreenId::TimeLimit},
      {Key::character('s'), ScreenId::TimeLimit},
      {Key::character('!'), ScreenId::Printout},
      {Key::character('Q'), ScreenId::Quit},
      {Key::character('q'), ScreenId::Quit},
      // Offered without a choice, and not offered at all.
      {Key::character('O'), std::nullopt},
      {Key::character('o'), std::nullopt},
      {Key::character('X'), std::nullopt},
      {Key::character('4'), std::nullopt},
      {Key::character('0'), std::nullopt},
      {Key::character(' '), std::nullopt},
      {Key::character(13), std::nullopt},
      {Key::character(27), std::nullopt},
      {Key::extended(72), std::nullopt},
      {Key::extended(59), std::nullopt},
      {Key::character('?'), std::nullopt},
      {Key::character('['), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(mainMenuChoice(c.key), c.choice) << c.key.text();
}

// A character beyond ASCII is no choice, also where its code lies 64 above a choice's capital (the
// letters of French and German keyboards, and what Alt gives on a terminal that sets the 8th bit):
// one beep each, and the menu stays. Folded twice, each would have chosen.
TEST_F(MenuTest, CharactersBeyondAsciiBeepOnceEach) {
  const struct {
    const char* name;
    std::uint8_t code;  // in CP437
  } cases[] = {
      {"\u00e9", 130},  // e acute, 64 above B
      {"\u00f6", 148},  // o umlaut, T
      {"\u00fc", 129},  // u umlaut, A
      {"\u00ea", 136},  // e circumflex, H
      {"\u00e2", 131},  // a circumflex, C
      {"\u00f4", 147},  // o circumflex, S
      {"\u00e6", 145},  // ae, Q
      {"\u00c5", 143},  // A ring, O
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(mainMenuChoice(Key::character(c.code)), std::nullopt);
  }
  for (const auto& c : cases) host.key(Key::character(c.code));
  host.keys("q");
  EXPECT_EQ(runMainMenu(ctx).id, ScreenId::Quit);
  EXPECT_EQ(host.beepCount(), static_cast<int>(std::size(cases)));
  EXPECT_EQ(host.shown.toString(), mainMenuScreen());
}

TEST_F(MenuTest, AKeyWithoutAChoiceBeepsOnceAndTheMenuWaitsUnchanged) {
  host.keys("xO");
  host.key(Key::extended(72));
  host.keys("q");
  const auto drawnBefore = host.showCount;
  EXPECT_EQ(runMainMenu(ctx).id, ScreenId::Quit);
  EXPECT_EQ(host.beepCount(), 3);
  EXPECT_EQ(host.shown.toString(), mainMenuScreen());
  EXPECT_GT(host.showCount, drawnBefore);
}

// From column 59 of row 22 to the end of row 24 there is room for 182 characters; a terminal of 24
// rows shows no 25th.
TEST_F(MenuTest, TheQuitPromptsEntryStopsAtTheEndOfRow24WithABeep) {
  host.keys(std::string(190, 'x') + "\b\byz!\r");
  EXPECT_EQ(runQuitScreen(ctx).id, ScreenId::End);
  EXPECT_EQ(host.beepCount(), 9);
  const platform::Screen& screen = host.shown;
  EXPECT_EQ(screen.rowText(22).substr(58), std::string(22, 'x'));
  EXPECT_EQ(screen.rowText(23), std::string(80, 'x'));
  // Backspace took two back, and there was room for two again.
  EXPECT_EQ(screen.rowText(24), std::string(78, 'x') + "yz");
  EXPECT_EQ(screen.rowText(25), std::string(80, ' '));
}

TEST_F(MenuTest, QuitScreenEchoesOnRow22AndEndsOnEnter) {
  console.setColour(3, 0);  // as the main menu leaves it on a colour monitor
  host.keys("bye\r");
  EXPECT_EQ(runQuitScreen(ctx).id, ScreenId::End);
  EXPECT_EQ(host.shown.toString(), goldenScreen(R"(





















                           Press ENTER to conclude programbye
)"));
  EXPECT_EQ(console.screen().cursorRow(), 23);
  EXPECT_EQ(console.screen().colour(), (platform::Colour{7, 0}));
  EXPECT_EQ(host.shown.at(22, 28).colour, (platform::Colour{7, 0}));  // the prompt's P
  EXPECT_EQ(host.shown.at(22, 59).colour, (platform::Colour{7, 0}));  // the echoed b
}

}  // namespace
}  // namespace stavorix::menus
