// SPDX-License-Identifier: GPL-3.0-or-later
#include "menus/title_screen.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "app/program.h"
#include "support/fake_platform.h"
#include "support/screen_fixture.h"
#include "support/screen_text.h"

namespace stavorix::menus {
namespace {

using flow::ScreenId;
using platform::Key;
using platform::Screen;
using testing::FakePlatform;
using testing::goldenScreen;
using testing::Sound;

// Every pass ends with the third phase of the border: marks from column 3 on top, from column 1 at the
// bottom.
const std::string& titleScreen() {
  static const std::string screen = goldenScreen(R"(
  ▒  ▒  ▒  ▒  ▒  ▒  ▒  ▒  ▒  ▒  ▒  ▒  ▒  ▒  ▒  ▒  ▒  ▒  ▒  ▒  ▒  ▒  ▒  ▒  ▒  ▒



               ▄█▀▀▀ ▀▀██▀▀ ▄█▀▀█▄ ██  ██ ▄█▀▀█▄ ██▀█▄ ██ ██  ██
               ██      ██   ██  ██ ██  ██ ██  ██ ██ ██ ██ ▀█▄▄█▀
               ▀█▄▄    ██   ██▄▄██ ██  ██ ██  ██ ██▄█▀ ██   ██
                  ██   ██   ██  ██ ██  ██ ██  ██ ██ █▄ ██   ██
                  ██   ██   ██  ██  █▄▄█  ██  ██ ██ ██ ██ ▄█▀▀█▄
               ▀▀▀▀    ▀▀   ▀▀  ▀▀   ▀▀    ▀▀▀▀  ▀▀ ▀▀ ▀▀ ▀▀  ▀▀ TM


               The program that teaches you how       █▀▀▀▀▀▀▀▀█
               to read notes on both the treble       █▀▀▀▀▀▀▀▀█
               and base scales, brought to you        █        █
               by people who love music and           █      ▄▄█
               teaching.                            ▄▄█



---->Enter monitor type: C-color  M-mono or  P-print instructions   Q-quit <----

                                                                        vH.1
▒  ▒  ▒  ▒  ▒  ▒  ▒  ▒  ▒  ▒  ▒  ▒  ▒  ▒  ▒  ▒  ▒  ▒  ▒  ▒  ▒  ▒  ▒  ▒  ▒  ▒  ▒
)");
  return screen;
}

std::vector<Sound> risingScale(double at) {
  std::vector<Sound> scale;
  for (float hertz : {130.0F, 146.0F, 164.0F, 174.0F, 196.0F, 220.0F, 246.0F, 261.0F}) {
    scale.push_back({Sound::Kind::tone, hertz, 2.0F, at});
  }
  return scale;
}

struct Area {
  const char* name;
  int firstRow, lastRow, firstColumn, lastColumn;
};
constexpr Area banner{"banner", 5, 10, 16, 67};
constexpr Area picture{"note picture", 13, 17, 53, 64};
constexpr Area topBorder{"top border", 1, 1, 1, 80};
constexpr Area bottomBorder{"bottom border", 24, 24, 1, 80};
constexpr Area description{"description", 13, 17, 16, 52};
constexpr Area prompt{"prompt", 21, 21, 6, 74};
constexpr Area version{"version", 23, 23, 73, 76};

// The foreground colours of the characters (not the blanks) of an area; the area must hold some.
std::set<int> coloursOf(const Screen& screen, const Area& area) {
  std::set<int> colours;
  for (int row = area.firstRow; row <= area.lastRow; ++row) {
    for (int column = area.firstColumn; column <= area.lastColumn; ++column) {
      if (screen.at(row, column).code != ' ') colours.insert(screen.at(row, column).colour.foreground);
    }
  }
  return colours;
}

void expectFixedPartsInTheirColours(const Screen& screen) {
  for (const Area& area : {description, prompt, version}) {
    EXPECT_EQ(coloursOf(screen, area), std::set<int>{7}) << area.name;
  }
  for (int column : {1, 5, 76, 80}) {
    EXPECT_EQ(screen.at(21, column).colour.foreground, 23) << "the arrows blink, column " << column;
  }
}

struct TitleTest : testing::ScreenTest {};

TEST_F(TitleTest, DrawsTheTitleAndPlaysTheScaleBeforeTakingAKeyTypedAhead) {
  const double start = host.now();
  host.keys("M");
  EXPECT_EQ(runTitleScreen(ctx).id, ScreenId::ProbeTables);
  EXPECT_EQ(host.shown.toString(), titleScreen());
  expectFixedPartsInTheirColours(host.shown);
  // The scale sounds in full at the end of the first pass, before its key poll.
  EXPECT_EQ(host.sounds, risingScale(start));
  EXPECT_TRUE(ctx.state.title.scalePlayed);
}

TEST_F(TitleTest, EachPassUsesTheNextThreeColoursAndOnlyTheAnimatedPartsChange) {
  host.keepShownScreens = true;
  const double start = host.now();
  // The key comes in the middle of the seventh pass: its pauses end, and the poll ending it takes the key.
  const double keyTime = start + 6.5 * titlePassPause;
  host.keyAt(keyTime, Key::character('M'));
  EXPECT_EQ(runTitleScreen(ctx).id, ScreenId::ProbeTables);
  EXPECT_EQ(host.now(), keyTime) << "the pause ends as the key comes";

  const struct {
    int banner, picture, border;
  } passes[] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}, {13, 14, 15}, {1, 2, 3}, {4, 5, 6}};
  // Each pass is shown after each of the border's three phases.
  ASSERT_EQ(host.shownScreens.size(), 3 * std::size(passes));
  for (std::size_t i = 0; i < std::size(passes); ++i) {
    SCOPED_TRACE("pass " + std::to_string(i + 1));
    for (std::size_t phase = 0; phase < 3; ++phase) {
      const Screen& screen = host.shownScreens[3 * i + phase];
      EXPECT_EQ(coloursOf(screen, banner), std::set<int>{passes[i].banner});
      EXPECT_EQ(coloursOf(screen, picture), std::set<int>{passes[i].picture});
      EXPECT_EQ(coloursOf(screen, topBorder), std::set<int>{passes[i].border});
      EXPECT_EQ(coloursOf(screen, bottomBorder), std::set<int>{passes[i].border});
      expectFixedPartsInTheirColours(screen);
    }
    EXPECT_EQ(host.shownScreens[3 * i + 2].toString(), titleScreen());
  }
  // The scale once, however many passes, at the end of the first pass's border.
  EXPECT_EQ(host.sounds, risingScale(start + titlePhasePause + titlePhasePause));
}

TEST_F(TitleTest, TheBorderMarksWalkOneColumnAPhase) {
  host.keepShownScreens = true;
  host.keyAt(host.now() + titlePassPause, Key::character('M'));
  runTitleScreen(ctx);
  ASSERT_GE(host.shownScreens.size(), 3U);
  // The first mark of the top row walks right, 1, 2, 3; the bottom row's walks left, 3, 2, 1; column 80
  // is never written.
  const int topFirst[] = {1, 2, 3};
  const int bottomFirst[] = {3, 2, 1};
  for (std::size_t phase = 0; phase < 3; ++phase) {
    const Screen& screen = host.shownScreens[phase];
    for (int column = 1; column <= 80; ++column) {
      const bool top = column < 80 && (column - topFirst[phase]) % 3 == 0 && column >= topFirst[phase];
      const bool bottom =
          column < 80 && (column - bottomFirst[phase]) % 3 == 0 && column >= bottomFirst[phase];
      EXPECT_EQ(screen.at(1, column).code, top ? 0xB1 : ' ')
          << "phase " << phase + 1 << ", top, column " << column;
      EXPECT_EQ(screen.at(24, column).code, bottom ? 0xB1 : ' ')
          << "phase " << phase + 1 << ", bottom, column " << column;
    }
  }
}

TEST_F(TitleTest, PausesBetweenPassesInsteadOfSpinning) {
  host.keyAt(host.now() + 1.0, Key::character('q'));
  runTitleScreen(ctx);
  ASSERT_FALSE(host.waits.empty());
  for (const auto& wait : host.waits) EXPECT_EQ(wait, titlePhasePause);
  EXPECT_LE(static_cast<double>(host.waits.size()), 1.0 / titlePassPause + 1.0);
}

TEST_F(TitleTest, TheFourKeysInEitherCase) {
  const struct {
    char key;
    bool colourMonitor;
    ScreenId next;
  } cases[] = {
      {'C', true, ScreenId::ProbeTables},  {'c', true, ScreenId::ProbeTables},
      {'M', false, ScreenId::ProbeTables}, {'m', false, ScreenId::ProbeTables},
      {'P', false, ScreenId::Printout},    {'p', false, ScreenId::Printout},
      {'Q', false, ScreenId::Quit},        {'q', false, ScreenId::Quit},
  };
  for (const auto& c : cases) {
    testing::ScreenRun run;
    FakePlatform& fresh = run.host;
    flow::Context& freshCtx = run.ctx;
    fresh.key(Key::character(static_cast<std::uint8_t>(c.key)));
    EXPECT_EQ(runTitleScreen(freshCtx).id, c.next) << c.key;
    EXPECT_EQ(freshCtx.state.colourMonitor, c.colourMonitor) << c.key;
    EXPECT_EQ(fresh.beepCount(), 0) << c.key;
  }
}

TEST_F(TitleTest, OtherKeysBeepOnePerPassAndTheAnimationGoesOn) {
  host.keepShownScreens = true;
  // Typed ahead: taken one a pass. Code 131 folds once to "c" and is no choice here.
  for (const Key& key :
       {Key::character('x'), Key::extended(platform::keys::scanUp), Key::extended(platform::keys::scanF1),
        Key::character(platform::keys::enter), Key::character(131), Key::character('m')}) {
    host.key(key);
  }
  EXPECT_EQ(runTitleScreen(ctx).id, ScreenId::ProbeTables);
  EXPECT_FALSE(ctx.state.colourMonitor);
  EXPECT_EQ(host.beepCount(), 5);
  // Six passes, each shown after its first border phase, whose pause a pending key cuts short, and at
  // its key poll.
  ASSERT_EQ(host.shownScreens.size(), 12U);
  EXPECT_EQ(ctx.state.title.titleColour, 3) << "six passes of three colours end on 3";
  EXPECT_EQ(host.shown.toString(), titleScreen()) << "the screen is not cleared";
  // The beeps come one a pass, after the scale.
  ASSERT_EQ(host.sounds.size(), 13U);
  EXPECT_EQ(host.sounds[8].kind, Sound::Kind::beep);
}

TEST_F(TitleTest, ARestartAsksAgainAndPlaysTheScaleAgain) {
  // P on the title, Q at the printout's prompt: restart; then M, and Q on the main menu, and Enter.
  host.keys("pqmq\r");
  app::runProgram(console);
  EXPECT_EQ(host.pendingKeys(), 0U);
  const auto tones = host.tones();
  ASSERT_EQ(tones.size(), 16U);
  for (std::size_t i = 0; i < 8; ++i) {
    EXPECT_EQ(tones[i].hertz, tones[i + 8].hertz);
    EXPECT_EQ(tones[i].ticks, 2.0F);
  }
}

}  // namespace
}  // namespace stavorix::menus
