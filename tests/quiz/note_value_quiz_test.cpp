// SPDX-License-Identifier: GPL-3.0-or-later
#include "quiz/note_value_quiz.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "app/program.h"
#include "scores/high_score_table.h"
#include "support/fake_platform.h"
#include "support/screen_fixture.h"
#include "support/screen_text.h"

namespace stavorix::quiz {
namespace {

using flow::ScreenId;
using platform::Key;
using testing::FakePlatform;
using testing::goldenScreen;
using testing::textAt;

// The letters of the values 1 to 6.
constexpr std::string_view valueLetters = "TSEQHW";

struct Shown {
  int kind;
  int value;
  friend bool operator==(const Shown&, const Shown&) = default;
};

// Reads the picture off the screen: the one glyph that stands in rows 6 to 12 from column 5.
std::optional<Shown> glyphOnScreen(const platform::Screen& screen) {
  std::optional<Shown> found;
  for (int kind = 1; kind <= 3; ++kind) {
    for (int value = 1; value <= 6; ++value) {
      const NoteValueGlyph glyph = noteValueGlyph(glyphKindOf(kind), value);
      bool same = true;
      for (int i = 0; i < 7 && same; ++i) {
        // Nine columns for every kind: column 13 stays blank under a stem-up note.
        std::string row(glyph[static_cast<std::size_t>(i)]);
        if (kind == 1) row += ' ';
        same = textAt(screen, i + 6, 5, 9) == row;
      }
      if (same) {
        EXPECT_FALSE(found) << "two glyphs match";
        found = Shown{kind, value};
      }
    }
  }
  return found;
}

struct NoteValueQuizTest : testing::ScreenTest {
  // The picture that question 1 shows when it starts at this clock reading, found by asking and
  // quitting at once.
  std::optional<Shown> shownAt(double clock) {
    host.setClock(clock);
    ctx.state.round = {};
    host.keys("F");
    EXPECT_EQ(runNoteValueQuestion(ctx).id, ScreenId::MainMenu);
    return glyphOnScreen(host.shown);
  }

  // A clock reading at which question 1 shows the given picture.
  double clockShowing(Shown wanted) {
    for (int i = 0; i < 5000; ++i) {
      const double clock = 36000 + i / 18.2;
      if (shownAt(clock) == wanted) return clock;
    }
    ADD_FAILURE() << "no clock reading shows kind " << wanted.kind << ", value " << wanted.value;
    return 36000;
  }

  // Starts question 1 at the clock reading with the keys typed ahead.
  flow::Next ask(double clock, std::string_view keys) {
    host.setClock(clock);
    ctx.state.round = {};
    console.setColour(ctx.state.colourMonitor ? 3 : 7, 0);  // as the main menu leaves it
    host.keys(keys);
    return runNoteValueQuestion(ctx);
  }
};

TEST_F(NoteValueQuizTest, StemUpQuestionAnsweredRight) {
  const double clock = clockShowing({1, 1});
  EXPECT_EQ(ask(clock, "t\r").id, ScreenId::NoteValueQuiz);
  EXPECT_EQ(host.shown.toString(), goldenScreen(R"(





        █▀▀▄
        █▄▄
        █  ▀
        █▀▀▄
        █
    ▄████
    ▀███▀








 1 .  Enter the time:        YES!  THE ANSWER IS 'T'.  PRESS ENTER.
      (T-32 S-16 E-8 Q-quarter H-HALF W-WHOLE F-Finished)
)"));
  EXPECT_EQ(ctx.state.round.score, 3000);  // no time passed
}

TEST_F(NoteValueQuizTest, StemDownQuestionRevealedAfterThreeWrongKeys) {
  const double clock = clockShowing({2, 6});
  // "Q" and "T" are answers of other values; "f" would quit.
  EXPECT_EQ(ask(clock, "QT F").id, ScreenId::NoteValueQuiz);
  EXPECT_EQ(host.shown.toString(), goldenScreen(R"(





     ▄▄▄
    █   █
     ▀▀▀












 1 .  Enter the time:        W-WHOLE.  PRESS ENTER
      (T-32 S-16 E-8 Q-quarter H-HALF W-WHOLE F-Finished)
)"));
  EXPECT_EQ(ctx.state.round.score, -1500);
  EXPECT_EQ(host.tones().size(), 3U);
  EXPECT_EQ(host.pendingKeys(), 0U);  // the F only ended the reveal's wait
}

TEST_F(NoteValueQuizTest, RestQuestionWaitingForItsAnswer) {
  const double clock = clockShowing({3, 4});
  EXPECT_EQ(ask(clock, "f").id, ScreenId::MainMenu);
  EXPECT_EQ(host.shown.toString(), goldenScreen(R"(





    █
     █
     ▄█▄
    ▀█
     ▄█▄
    ▀▄









 1 .  Enter the time:
      (T-32 S-16 E-8 Q-quarter H-HALF W-WHOLE F-Finished)
)"));
  EXPECT_EQ(console.screen().cursorRow(), 21);
  EXPECT_EQ(console.screen().cursorColumn(), 23);
  EXPECT_TRUE(host.tones().empty());
  EXPECT_EQ(ctx.state.round.score, 0);
}

// Each question is drawn from the clock alone: re-seeded, value first, then kind. Every picture comes
// up, and the value's letter answers it whatever the kind.
TEST_F(NoteValueQuizTest, EveryPictureComesUpAndItsValueLetterAnswersIt) {
  std::set<std::pair<int, int>> seen;
  ctx.state.round = {};
  for (int i = 0; i < 400; ++i) {
    const double clock = 40000 + i * 0.37;
    FakePlatform probeHost;
    platform::Console probe{probeHost};
    probe.reseed(static_cast<float>(clock));
    const float valueRandom = probe.random();
    const float kindRandom = probe.random();
    const Shown expected{static_cast<int>(kindRandom * 3 + 1), static_cast<int>(valueRandom * 6 + 1)};

    // One run goes on from question to question: only the clock decides the picture.
    if (ctx.state.round.questionNumber == 20) ctx.state.round.questionNumber = 0;
    host.setClock(clock);
    const std::optional<Shown> shown = [&] {
      // Peek at the picture by quitting, then ask the same question again for real.
      const flow::QuizRound before = ctx.state.round;
      host.keys("F");
      runNoteValueQuestion(ctx);
      ctx.state.round = before;
      return glyphOnScreen(host.shown);
    }();
    ASSERT_TRUE(shown) << "no picture at clock " << clock;
    ASSERT_EQ(*shown, expected) << "clock " << clock;
    seen.insert({shown->kind, shown->value});

    const char letter = valueLetters[static_cast<std::size_t>(shown->value - 1)];
    const float scoreBefore = ctx.state.round.score;
    // Lower case counts as the capital.
    host.key(Key::character(static_cast<std::uint8_t>(i % 2 == 1 ? letter : letter + 32)));
    host.keys("\r");
    ASSERT_EQ(runNoteValueQuestion(ctx).id, ScreenId::NoteValueQuiz);
    EXPECT_EQ(ctx.state.round.answer, std::string(1, letter));
    EXPECT_EQ(textAt(host.shown, 21, 30, 21), "YES!  THE ANSWER IS '") << "clock " << clock;
    EXPECT_EQ(ctx.state.round.score, scoreBefore + 3000);
  }
  EXPECT_EQ(seen.size(), 18U);
}

TEST(NoteValueDraw, WholePartsOfTheRandomNumbers) {
  const float belowOne = std::nextafter(1.0F, 0.0F);
  constexpr GlyphKind up = GlyphKind::stemUp;
  constexpr GlyphKind down = GlyphKind::stemDown;
  constexpr GlyphKind rest = GlyphKind::rest;
  const struct {
    float valueRandom, kindRandom;
    int value;
    GlyphKind kind;
  } cases[] = {
      {0, 0, 1, up},         {belowOne, belowOne, 6, rest}, {0.5F, 0.5F, 4, down},
      {0.16F, 0.33F, 1, up}, {0.17F, 0.34F, 2, down},       {0.84F, 0.67F, 6, rest},
  };
  for (const auto& c : cases) {
    const NoteValueDraw draw = drawNoteValue(c.valueRandom, c.kindRandom);
    EXPECT_EQ(draw.value, c.value) << c.valueRandom;
    EXPECT_EQ(draw.kind, c.kind) << c.kindRandom;
  }
}

TEST_F(NoteValueQuizTest, ARunAsksTwentyQuestionsThenGoesToTheNoteValueTable) {
  ctx.state.round = {};
  for (int question = 1; question <= 20; ++question) {
    host.setClock(36000 + question);
    host.keys("123\r");  // three wrong keys, then the reveal's key
    ASSERT_EQ(runNoteValueQuestion(ctx).id, ScreenId::NoteValueQuiz);
    EXPECT_EQ(ctx.state.round.questionNumber, question);
    // From question 10 on, the prompt is one column longer; the picture and legend stay.
    const std::string number = " " + std::to_string(question) + " ";
    EXPECT_EQ(textAt(host.shown, 21, 1, static_cast<int>(number.size()) + 19),
              number + ".  Enter the time: ");
    EXPECT_EQ(textAt(host.shown, 22, 7, 51), "(T-32 S-16 E-8 Q-quarter H-HALF W-WHOLE F-Finished)");
    EXPECT_TRUE(glyphOnScreen(host.shown));
  }
  EXPECT_EQ(ctx.state.round.score, -30000);

  const flow::Next results = runNoteValueQuestion(ctx);
  EXPECT_EQ(results.id, ScreenId::Results);
  EXPECT_EQ(results.table, scores::HighScoreTable::noteValue);
  EXPECT_EQ(ctx.state.round.questionNumber, 21);
  EXPECT_EQ(console.screen().toString(), goldenScreen(""));  // cleared, no 21st question
  EXPECT_EQ(host.pendingKeys(), 0U);
}

TEST_F(NoteValueQuizTest, FQuitsButQIsTheQuarterValue) {
  const double quarter = clockShowing({1, 4});
  const double half = clockShowing({3, 5});
  const struct {
    double clock;
    const char* keys;
    ScreenId next;
    float score;
    std::size_t tones;
  } cases[] = {
      {quarter, "F", ScreenId::MainMenu, 0, 0},         {quarter, "f", ScreenId::MainMenu, 0, 0},
      {quarter, "Hf", ScreenId::MainMenu, -500, 1},     {quarter, "q\r", ScreenId::NoteValueQuiz, 3000, 0},
      {half, "Qh\r", ScreenId::NoteValueQuiz, 2500, 1}, {half, "H\r", ScreenId::NoteValueQuiz, 3000, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    host.sounds.clear();
    EXPECT_EQ(ask(c.clock, c.keys).id, c.next);
    EXPECT_EQ(ctx.state.round.score, c.score);
    EXPECT_EQ(host.tones().size(), c.tones);
    EXPECT_EQ(host.pendingKeys(), 0U);
  }
}

TEST_F(NoteValueQuizTest, ColourMonitorDrawsTheWholeQuestionInGreen) {
  const double clock = clockShowing({2, 1});
  const struct {
    bool colourMonitor;
    int colour;
  } cases[] = {{true, 2}, {false, 7}};
  for (const auto& c : cases) {
    ctx.state.colourMonitor = c.colourMonitor;
    ask(clock, "t\r");
    ASSERT_EQ(textAt(host.shown, 21, 30, 4), "YES!");
    for (int row = 1; row <= 25; ++row) {
      for (int column = 1; column <= 80; ++column) {
        const platform::Cell& cell = host.shown.at(row, column);
        if (cell.code != ' ') {
          ASSERT_EQ(cell.colour.foreground, c.colour) << row << "," << column;
        }
      }
    }
  }
}

// From the menu's S to the score table: a player who reads each picture off the screen and answers at
// once, under a time limit with a fraction, lands at the top of the note-value table with that limit.
TEST_F(NoteValueQuizTest, AWholeRunUnderANewTimeLimitReachesTheNoteValueTable) {
  scores::clearTable(console.files(), scores::HighScoreTable::noteValue);
  int questionsAnswered = 0;
  host.responder = [&](std::optional<double>) -> std::optional<Key> {
    const platform::Screen& screen = host.shown;
    if (screen.rowText(21).find("PRESS ENTER") != std::string::npos) return Key::character('\r');
    if (screen.rowText(21).find("Enter the time") != std::string::npos) {
      const std::optional<Shown> shown = glyphOnScreen(screen);
      if (!shown) return {};
      ++questionsAnswered;
      return Key::character(
          static_cast<std::uint8_t>(valueLetters[static_cast<std::size_t>(shown->value - 1)]));
    }
    return {};
  };

  host.keys("250.5\r");
  flow::Next next = app::runScreen({ScreenId::TimeLimit}, ctx);
  ASSERT_EQ(next.id, ScreenId::MainMenu);
  host.keys("A");
  next = app::runScreen(next, ctx);
  for (int pass = 0; next.id == ScreenId::NoteValueQuiz && pass < 30; ++pass) {
    host.setClock(36000 + pass * 7.3);  // a fresh picture for each question
    next = app::runScreen(next, ctx);
  }
  ASSERT_EQ(next.id, ScreenId::Results);
  EXPECT_EQ(questionsAnswered, 20);
  host.keys("Ann\r\r");
  EXPECT_EQ(app::runScreen(next, ctx).id, ScreenId::MainMenu);

  const auto records = scores::readTable(console.files(), scores::HighScoreTable::noteValue);
  EXPECT_EQ(records[0].name, "Ann" + std::string(22, ' '));
  EXPECT_EQ(records[0].scoreText, " 60000    ");
  EXPECT_EQ(records[0].timeLimitText, " 250.5    ");
  EXPECT_EQ(records[1].scoreText, std::string(10, ' '));
}

}  // namespace
}  // namespace stavorix::quiz
