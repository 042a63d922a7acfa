// SPDX-License-Identifier: GPL-3.0-or-later
#include "quiz/timed_question.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "quiz/note_value_quiz.h"
#include "support/fake_platform.h"
#include "support/screen_fixture.h"
#include "support/screen_text.h"

namespace stavorix::quiz {
namespace {

using platform::Key;
using testing::FakePlatform;
using testing::textAt;

// A new FakePlatform already stands at this reading: the cases below script keys at start plus an
// offset without setting the clock, and expect a start time of 3600000 hundredths.
constexpr double start = 36000.0;  // the fake clock's 10:00:00

Key key(char c) { return Key::character(static_cast<std::uint8_t>(c)); }
const Key enter = Key::character(platform::keys::enter);
const Key space = Key::character(' ');
const Key escape = Key::character(platform::keys::escape);
// Keys without a character code. Pressed while an answer is awaited, they count as wrong keys and
// cost a try like any other.
const Key upArrow = Key::extended(platform::keys::scanUp);
const Key functionKey = Key::extended(platform::keys::scanF1);

// The offset is relative, so whoever queues the key must add the clock reading at which the
// question will start.
struct TimedKey {
  double after;  // seconds after the question's time began
  Key key;
};

struct QuestionFixture : testing::ScreenTest {
  // Prepares the round but does not run the question. The score is left as it is, so a test that
  // asks twice sees the second result added to the first. A note reveal writes its letter in
  // noteRow at column 65.
  void ask(const std::string& answer, int noteRow = 15) {
    ctx.state.round.answer = answer;
    ctx.state.round.noteRow = static_cast<float>(noteRow);
  }
  // Offsets are added to the clock as it stands at this call, so call it after any setClock and
  // directly before runTimedQuestion. Otherwise the keys arrive too early or too late for the
  // question.
  void script(const std::vector<TimedKey>& keys) {
    for (const TimedKey& k : keys) host.keyAt(host.now() + k.after, k.key);
  }
  // 81 - column reaches exactly to column 80: from column 30 that is 51 cells.
  std::string row21From(int column) { return textAt(console.screen(), 21, column, 81 - column); }
};

// Row 21 from column 40 after the question, trailing blanks dropped.
std::string trimmed(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

const std::string praiseC = "YES!  THE NOTE IS 'C'.  PRESS ENTER.";

TEST_F(QuestionFixture, ScoringTimingAndKeysOfOneClefQuestion) {
  // A right answer gains 3000 less one point per hundredth of a second, and each wrong key costs
  // 500 whether or not the answer follows. Wrong at 1 s and right at 2 s gives 3000 - 200 - 500 =
  // 2300. A third wrong key or a timeout reveals the answer, and then only the 500s count.
  const struct Case {
    const char* what;
    std::vector<TimedKey> keys;
    QuestionEnd end;
    float gain;
    int tones;
    // The timeout's signal, counted apart from the tones of wrong keys; a reveal after three wrong
    // keys has no beep.
    int beeps;
    std::string row21;   // from column 40
    std::string letter;  // at column 65 of the note's row
    std::size_t left;    // scripted keys not taken
  } cases[] = {
      {"right key typed ahead", {{0, key('C')}, {0, enter}}, QuestionEnd::next, 3000, 0, 0, praiseC, " ", 0},
      {"right key after 2.5 s",
       {{2.5, key('C')}, {3, enter}},
       QuestionEnd::next,
       2750,
       0,
       0,
       praiseC,
       " ",
       0},
      {"lower case counts as its capital",
       {{1, key('c')}, {2, enter}},
       QuestionEnd::next,
       2900,
       0,
       0,
       praiseC,
       " ",
       0},
      {"wrong at 1 s, right at 2 s",
       {{1, key('D')}, {2, key('C')}, {3, enter}},
       QuestionEnd::next,
       3000 - 200 - 500,
       1,
       0,
       praiseC,
       " ",
       0},
      {"two wrong keys, then right",
       {{0.5, space}, {1, key('7')}, {4, key('C')}, {5, key('x')}},
       QuestionEnd::next,
       3000 - 400 - 1000,
       2,
       0,
       praiseC,
       " ",
       0},
      {"three quick wrong keys reveal before the limit",
       {{0.1, key('A')}, {0.2, enter}, {0.3, escape}, {0.4, key('Q')}},
       QuestionEnd::next,
       -1500,
       3,
       0,
       "PRESS ENTER",
       "C",
       0},
      {"no key: timeout, beep, reveal", {{12, enter}}, QuestionEnd::next, 0, 0, 1, "PRESS ENTER", "C", 0},
      {"one wrong key, then the timeout",
       {{3, key('G')}, {15, enter}},
       QuestionEnd::next,
       -500,
       1,
       1,
       "PRESS ENTER",
       "C",
       0},
      {"two wrong keys, then the timeout",
       {{3, key('G')}, {4, functionKey}, {15, enter}},
       QuestionEnd::next,
       -1000,
       2,
       1,
       "PRESS ENTER",
       "C",
       0},
      {"an extended key costs one try",
       {{1, upArrow}, {2, key('C')}, {3, enter}},
       QuestionEnd::next,
       2300,
       1,
       0,
       praiseC,
       " ",
       0},
      {"right key exactly at the limit",
       {{10, key('C')}, {11, enter}},
       QuestionEnd::next,
       2000,
       0,
       0,
       praiseC,
       " ",
       0},
      // The timeout test then meets an elapsed time of exactly the limit, with the right key still
      // to come: in time, though "at or past the limit" would reveal.
      {"a wrong key exactly at the limit, the right key right after it",
       {{10, key('D')}, {10, key('C')}, {11, enter}},
       QuestionEnd::next,
       3000 - 1000 - 500,
       1,
       0,
       praiseC,
       " ",
       0},
      {"one hundredth late: timeout, the key ends the reveal",
       {{10.01, key('C')}},
       QuestionEnd::next,
       0,
       0,
       1,
       "PRESS ENTER",
       "C",
       0},
      {"Q quits at once", {{1, key('D')}, {2, key('Q')}}, QuestionEnd::quit, -500, 1, 0, "", " ", 0},
      {"lower-case q quits", {{0, key('q')}}, QuestionEnd::quit, 0, 0, 0, "", " ", 0},
      {"F is a note letter, not the quit key",
       {{1, key('F')}, {2, key('f')}, {3, key('C')}, {4, enter}},
       QuestionEnd::next,
       3000 - 300 - 1000,
       2,
       0,
       praiseC,
       " ",
       0},
      {"the feedback wait takes Q and goes on",
       {{1, key('C')}, {2, key('Q')}},
       QuestionEnd::next,
       2900,
       0,
       0,
       praiseC,
       " ",
       0},
      {"the reveal wait takes Q and goes on",
       {{0, key('A')}, {0, key('A')}, {0, key('A')}, {1, key('q')}},
       QuestionEnd::next,
       -1500,
       3,
       0,
       "PRESS ENTER",
       "C",
       0},
      {"typed ahead: the key after the feedback's stays for the next question",
       {{1, key('C')}, {1, enter}, {1, key('E')}},
       QuestionEnd::next,
       2900,
       0,
       0,
       praiseC,
       " ",
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets its own platform, console and state, because the sounds, the keys left over
    // and the text on row 21 are all compared and must not carry over from the case before.
    testing::ScreenRun run;
    FakePlatform& fresh = run.host;
    platform::Console& freshConsole = run.console;
    flow::Context& freshCtx = run.ctx;
    // Starting from a score other than zero shows that the question adds its gain instead of
    // overwriting the total.
    freshCtx.state.round.score = 10000;  // a score carried from earlier questions
    freshCtx.state.round.answer = "C";
    freshCtx.state.round.noteRow = 15;
    for (const TimedKey& k : c.keys) fresh.keyAt(start + k.after, k.key);

    // With this profile Q quits in either case, while F is an ordinary letter and here a wrong
    // answer.
    EXPECT_EQ(runTimedQuestion(freshCtx, trebleProfile), c.end);
    EXPECT_FLOAT_EQ(freshCtx.state.round.score - 10000, c.gain);
    // The start is kept in hundredths: 36000 s times 100. It stays the same however late the keys
    // come.
    EXPECT_EQ(freshCtx.state.round.startTime, 3600000);
    EXPECT_EQ(fresh.beepCount(), c.beeps);
    // The count covers wrong keys only. Right keys, quit keys and the keys that end a wait make no
    // tone.
    ASSERT_EQ(fresh.tones().size(), static_cast<std::size_t>(c.tones));
    for (const testing::Sound& tone : fresh.tones()) {
      EXPECT_EQ(tone.hertz, 349);
      EXPECT_EQ(tone.ticks, 4);
    }
    // Tries go up with wrong keys alone, so they equal the tones; a timeout adds none.
    EXPECT_EQ(freshCtx.state.round.tries, static_cast<float>(c.tones));
    // Trimming lets the quit cases compare with an empty string, since quitting writes no feedback
    // here.
    EXPECT_EQ(trimmed(textAt(freshConsole.screen(), 21, 40, 41)), c.row21);
    // The letter appears only on a reveal; after a right answer or a quit the cell stays blank.
    EXPECT_EQ(textAt(freshConsole.screen(), 15, 65, 1), c.letter);
    EXPECT_EQ(fresh.pendingKeys(), c.left);
  }
}

TEST_F(QuestionFixture, OfTwoQuickKeysAtAWaitTheSecondIsTheNextQuestionsFirst) {
  // The beep count below runs on through both passes, so the feedback pass, which has no beep,
  // must come first.
  for (const bool reveal : {false, true}) {
    SCOPED_TRACE(reveal ? "at the reveal" : "at the feedback");
    ctx.state.round.score = 0;
    ask("C");
    // The key that ends the wait, and one typed right behind it.
    script({{reveal ? 11.0 : 1.0, reveal ? enter : key('C')}});
    if (!reveal) host.keys("\r");
    // Queued behind the scripted keys, so it is not read before them. If it were, the reveal pass
    // would take it as a wrong key and leave nothing pending.
    host.keys("E");
    EXPECT_EQ(runTimedQuestion(ctx, trebleProfile), QuestionEnd::next);
    EXPECT_EQ(host.beepCount(), reveal ? 1 : 0);
    const float first = ctx.state.round.score;
    EXPECT_EQ(host.pendingKeys(), 1U);

    ask("E");
    host.keyAfter(1, enter);  // for the second question's feedback
    // The E left pending answers this question without a new key being scripted for it. Its full
    // 3000 points mean that no hundredth had passed when it was read.
    EXPECT_EQ(runTimedQuestion(ctx, trebleProfile), QuestionEnd::next);
    // Taken the moment the question's time began.
    EXPECT_FLOAT_EQ(ctx.state.round.score - first, 3000);
  }
}

TEST_F(QuestionFixture, TheNoteValueQuizQuitsWithFAndAnswersQuarterWithQ) {
  ask("Q");
  script({{1, key('f')}});
  // Quitting costs nothing by itself, so the score is still 0 when the second question starts and
  // its 2950 can be compared directly.
  EXPECT_EQ(runTimedQuestion(ctx, noteValueProfile), QuestionEnd::quit);
  EXPECT_EQ(ctx.state.round.score, 0);

  ask("Q");
  // Half a second is 50 hundredths, hence 3000 - 50 = 2950. The same key would quit under the
  // treble profile.
  script({{0.5, key('q')}, {1, enter}});
  EXPECT_EQ(runTimedQuestion(ctx, noteValueProfile), QuestionEnd::next);
  EXPECT_FLOAT_EQ(ctx.state.round.score, 2950);
  // This profile writes its feedback from column 30, where the treble profile starts at column 40.
  EXPECT_EQ(trimmed(row21From(30)), "YES!  THE ANSWER IS 'Q'.  PRESS ENTER.");
}

TEST_F(QuestionFixture, TheValueFormRevealsTheNameOnRow21) {
  const struct {
    const char* answer;
    const char* shown;
  } cases[] = {
      {"T", "T-32.  PRESS ENTER"},      {"S", "S-16.  PRESS ENTER"},   {"E", "E-8.  PRESS ENTER"},
      {"Q", "Q-QUARTER.  PRESS ENTER"}, {"H", "H-HALF.  PRESS ENTER"}, {"W", "W-WHOLE.  PRESS ENTER"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    // The loop shares one console, so it is cleared to keep a longer name from the previous case
    // out of the comparison.
    console.clear();
    ask(c.answer, 15);
    // No key comes before the 10 s limit, so the timeout brings the reveal and this Enter ends it.
    // The clock runs on from case to case, and script counts from its current reading.
    script({{11, enter}});
    EXPECT_EQ(runTimedQuestion(ctx, noteValueProfile), QuestionEnd::next);
    EXPECT_EQ(trimmed(row21From(30)), c.shown);
    EXPECT_EQ(textAt(console.screen(), 15, 65, 1), " ");  // the note form's letter is not written
  }
}

TEST_F(QuestionFixture, TheTimeLimitInForceDecides) {
  // The limit is in hundredths and may have a fraction: 250.5 is 2.505 s. A key at 2.50 s is
  // therefore in time and one at 2.52 s is late.
  ctx.state.timeLimit = 250.5F;
  ask("C");
  script({{2.5, key('C')}, {3, enter}});
  EXPECT_EQ(runTimedQuestion(ctx, trebleProfile), QuestionEnd::next);
  EXPECT_FLOAT_EQ(ctx.state.round.score, 2750);

  ask("C");
  script({{2.52, key('C')}});
  EXPECT_EQ(runTimedQuestion(ctx, trebleProfile), QuestionEnd::next);
  EXPECT_FLOAT_EQ(ctx.state.round.score, 2750);  // late: a timeout, the key ends the reveal
  EXPECT_EQ(host.beepCount(), 1);
}

TEST_F(QuestionFixture, AQuestionSpanningMidnightCountsTheRealTime) {
  // 23:59:59.90, as the clock reads it in single precision: 8639990 hundredths at the start.
  host.setClock(86399.9);
  ask("C");
  // The C comes 5.1 s after 86399.9, when the time of day reads 5.0 s. Subtracting times of day
  // would give a large negative time; the score must drop by 510 instead.
  script({{5.1, key('C')}, {6, enter}});
  EXPECT_EQ(runTimedQuestion(ctx, trebleProfile), QuestionEnd::next);
  EXPECT_FLOAT_EQ(ctx.state.round.score, 3000 - 510);
  EXPECT_EQ(host.beepCount(), 0);

  // And the timeout fires across midnight, after the limit and not before.
  ctx.state.round.score = 0;
  // The first question left the clock past midnight, so it is set back to make this one cross
  // midnight too.
  host.setClock(86399.9);
  ask("C");
  script({{9.5, key('D')}, {20, enter}});
  EXPECT_EQ(runTimedQuestion(ctx, trebleProfile), QuestionEnd::next);
  EXPECT_EQ(host.beepCount(), 1);
  EXPECT_FLOAT_EQ(ctx.state.round.score, -500);
  // The last sound is the beep, as the wrong key's tone came before it. Its time is on the clock
  // that runs on past 86400 instead of starting again at 0.
  const double fired = host.sounds.back().at;
  EXPECT_GT(fired, 86399.9 + 10.0);
  EXPECT_LT(fired, 86399.9 + 10.05);
}

// Thirty days in, a single-precision reading of the clock is a third of a second coarse: the time
// taken must still count to the hundredth, and the limit hold to it.
TEST_F(QuestionFixture, AfterThirtyDaysOfRunningAnswersAreStillTimedToTheHundredth) {
  // At this size single precision moves in steps of 0.25 s. 2592000.37 would round to .25 and a
  // key 0.01 s later to .50, so that answer would cost 25 points instead of 1.
  const double thirtyDays = 30 * 86400.0 + 0.37;
  const struct {
    const char* what;
    std::vector<TimedKey> keys;
    float gain;
    int beeps;
  } cases[] = {
      {"right key after 2.53 s", {{2.53, key('C')}, {3, enter}}, 3000 - 253, 0},
      {"right key after 0.01 s", {{0.01, key('C')}, {1, enter}}, 3000 - 1, 0},
      {"right key at the limit itself", {{10, key('C')}, {11, enter}}, 2000, 0},
      {"a hundredth past the limit", {{10.01, key('C')}, {11, enter}}, 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testing::ScreenRun run;
    run.host.setClock(thirtyDays);
    run.ctx.state.round.answer = "C";
    run.ctx.state.round.noteRow = 15;
    // Key times are absolute, so they are built on the same reading that the clock was set to.
    for (const TimedKey& k : c.keys) run.host.keyAt(thirtyDays + k.after, k.key);
    EXPECT_EQ(runTimedQuestion(run.ctx, trebleProfile), QuestionEnd::next);
    EXPECT_FLOAT_EQ(run.ctx.state.round.score, c.gain);
    EXPECT_EQ(run.host.beepCount(), c.beeps);
  }
}

TEST_F(QuestionFixture, WaitsForAKeyWithTheQuestionsDeadline) {
  ask("C");
  // The wrong key at 1 s splits the answering time into two waits, and the Enter comes well after
  // the limit so that the reveal really has to wait.
  script({{1, key('D')}, {12, enter}});
  EXPECT_EQ(runTimedQuestion(ctx, trebleProfile), QuestionEnd::next);

  // The waits while answering, then the reveal's wait without a timeout.
  ASSERT_GE(host.waits.size(), 3U);
  ASSERT_TRUE(host.waits[0].has_value());
  EXPECT_DOUBLE_EQ(*host.waits[0], 10.0);  // the whole limit
  ASSERT_TRUE(host.waits[1].has_value());
  EXPECT_NEAR(*host.waits[1], 9.0, 0.005);  // what is left of it after the wrong key
  // An empty optional is a wait without a timeout: the reveal stays until a key comes.
  EXPECT_FALSE(host.waits.back().has_value());
  // The few short waits that let the clock pass the limit never ask for 0 and stay few.
  for (std::size_t i = 0; i + 1 < host.waits.size(); ++i) {
    ASSERT_TRUE(host.waits[i].has_value());
    EXPECT_GT(*host.waits[i], 0.0);
  }
  // A bound on the count catches a loop that nears the deadline in ever smaller steps.
  EXPECT_LE(host.waits.size(), 12U);
  // The timeout came after the limit, which is still in time, and within a few milliseconds of it.
  ASSERT_EQ(host.beepCount(), 1);
  EXPECT_GT(host.sounds.back().at - start, 10.0);
  EXPECT_LT(host.sounds.back().at - start, 10.01);
}

TEST(QuestionClock, AJumpOfTheTimeOfDayMidQuestionChangesNothing) {
  // Daylight saving, `date -s` or the network setting the clock: an hour either way, a second into
  // the question.
  const struct Case {
    const char* what;
    // Seconds by which the time of day shifts. The fake's now() does not shift, and keys and
    // sounds are timed by it.
    double jump;
    std::vector<TimedKey> keys;
    float gain;
    int beeps;
  } cases[] = {
      {"back an hour, right key after 2.5 s", -3600, {{2.5, key('C')}, {3, enter}}, 2750, 0},
      {"forward an hour, right key after 2.5 s", 3600, {{2.5, key('C')}, {3, enter}}, 2750, 0},
      {"back an hour, right key at the limit", -3600, {{10, key('C')}, {11, enter}}, 2000, 0},
      {"back an hour, no key", -3600, {{12, enter}}, 0, 1},
      {"forward an hour, a wrong key, no more", 3600, {{2, key('D')}, {12, enter}}, -500, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::ScreenRun run;
    FakePlatform& host = run.host;
    flow::Context& ctx = run.ctx;
    ctx.state.round.answer = "C";
    ctx.state.round.noteRow = 15;
    // The jump falls 1 s in, before any key. Measured by the time of day, an answer at 2.5 s after
    // a jump back would seem to take 2.5 - 3600 seconds.
    host.jumpWallClock(start + 1, c.jump);
    for (const TimedKey& k : c.keys) host.keyAt(start + k.after, k.key);

    EXPECT_EQ(runTimedQuestion(ctx, trebleProfile), QuestionEnd::next);
    EXPECT_FLOAT_EQ(ctx.state.round.score, c.gain);
    // Must stop the test on a mismatch, because back() below needs at least one sound. In the case
    // with a wrong key the beep is still the last one.
    ASSERT_EQ(host.beepCount(), c.beeps);
    if (c.beeps > 0) {
      // The timeout after ten seconds, whatever the time of day says.
      EXPECT_GT(host.sounds.back().at - start, 10.0);
      EXPECT_LT(host.sounds.back().at - start, 10.01);
    }
    // The time of day did jump.
    EXPECT_NEAR(host.secondsSinceMidnight(), host.now() + c.jump, 1e-6);
  }
}

TEST(QuestionClock, TimeTheQuestionIsHiddenDoesNotCount) {
  const struct Case {
    const char* what;
    // Only the part of a span that lies after the start is taken off. Hidden from -5 for 10 s
    // covers the first 5 s of the question, so a key at 7 s counts as 2 s and gains 2800.
    std::vector<std::pair<double, double>> hidden;  // from, for how long (seconds after the start)
    std::vector<TimedKey> keys;
    float gain;
    // The 10 s limit plus the hidden time: 20 s hidden moves the timeout to 30, ten minutes to
    // 610.
    double timeoutAt;  // seconds after the start; 0: no timeout
  } cases[] = {
      {"the notice for 20 s, the right key 5 s in view", {{3, 20}}, {{25, key('C')}, {26, enter}}, 2500, 0},
      {"the notice for 20 s, no key: the limit runs on after it", {{3, 20}}, {{40, enter}}, 0, 30},
      {"the notice for 20 s, a wrong key after it, then the timeout",
       {{3, 20}},
       {{25, key('D')}, {40, enter}},
       -500,
       30},
      {"suspended for ten minutes just before the limit",
       {{9.5, 600}},
       {{609.75, key('C')}, {611, enter}},
       3000 - 975,
       0},
      {"suspended for ten minutes, no key", {{9.5, 600}}, {{700, enter}}, 0, 610},
      {"drawn while the notice showed", {{-5, 10}}, {{7, key('C')}, {8, enter}}, 2800, 0},
      {"hidden twice", {{2, 5}, {10, 5}}, {{16, key('C')}, {17, enter}}, 2400, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::ScreenRun run;
    FakePlatform& host = run.host;
    flow::Context& ctx = run.ctx;
    ctx.state.round.answer = "C";
    ctx.state.round.noteRow = 15;
    for (const auto& [from, seconds] : c.hidden) host.hideScreen(start + from, seconds);
    // Key times include the hidden spans. With 20 s hidden, a key at 25 s has used 5 s of the
    // limit and gains 2500.
    for (const TimedKey& k : c.keys) host.keyAt(start + k.after, k.key);

    EXPECT_EQ(runTimedQuestion(ctx, trebleProfile), QuestionEnd::next);
    EXPECT_FLOAT_EQ(ctx.state.round.score, c.gain);
    EXPECT_EQ(host.pendingKeys(), 0U);
    // Also guards back() below, which would be undefined on an empty list of sounds.
    ASSERT_EQ(host.beepCount(), c.timeoutAt > 0 ? 1 : 0);
    if (c.timeoutAt > 0) {
      EXPECT_GT(host.sounds.back().at - start, c.timeoutAt);
      EXPECT_LT(host.sounds.back().at - start, c.timeoutAt + 0.01);
    }
  }
}

}  // namespace
}  // namespace stavorix::quiz
