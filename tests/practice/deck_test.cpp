// SPDX-License-Identifier: GPL-3.0-or-later
// The level rule of a note's last answers, and the deck a practice run deals from.

#include "practice/deck.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "platform/console.h"
#include "practice/level.h"
#include "practice/practice_session.h"
#include "support/fake_platform.h"
#include "support/memory_answer_log.h"

namespace stavorix::practice {
namespace {

using flow::QuestionOutcome;
using testing::FakePlatform;
using testing::MemoryAnswerLog;

// An answer at the treble's E4 under a limit of 10 s: its keys, seconds and how it ended.
struct Answer {
  // The keys in the order pressed. The first answer letter decides what the note was read as: "FE"
  // is F and then the right E, so a miss read as F.
  const char* keys;
  // In seconds here. The tests multiply by 100, since the level rule works in hundredths: 2.5
  // becomes 250.
  double seconds;
  QuestionOutcome outcome = QuestionOutcome::right;
};
const Answer quick{"E", 1};
const Answer misread{"FE", 1};
const Answer timedOut{"", 10, QuestionOutcome::timeout};
const Answer revealed{"?DC", 3, QuestionOutcome::revealed};

// The braces choose the vector's count-and-value constructor: a count can't convert to an Answer,
// so the two can't be taken as a list of elements.
std::vector<Answer> times(std::size_t count, const Answer& answer) { return {count, answer}; }
// The left answers stay in front and so are the older ones. The order matters once there are more
// than ten.
std::vector<Answer> operator+(std::vector<Answer> a, const std::vector<Answer>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(Level, ByTheLastTenAnswers) {
  const int e4 = *positionNamed(HighScoreTable::treble, "E4");
  const struct {
    const char* what;
    // Oldest first, as they are added below.
    std::vector<Answer> answers;
    Level level;
    const char* reason;
    // Hundredths of a second, and 0 when there is no answer to take a median of.
    std::int64_t median;
  } cases[] = {
      {"never asked", {}, Level::fresh, "", 0},
      {"two answers are too few to judge, even two misses", times(2, misread), Level::fresh, "", 100},
      {"three quick answers are good", times(3, quick), Level::good, "", 100},
      {"four are good, five are mastered", times(5, quick), Level::mastered, "", 100},
      {"9 of 10 at the first try is mastered", times(1, misread) + times(9, quick), Level::mastered, "", 100},
      {"8 of 10 is good", times(2, misread) + times(8, quick), Level::good, "", 100},
      {"7 of 10 is weak, and what it was read as", times(3, misread) + times(7, quick), Level::weak,
       "read as F", 100},
      {"misses older than the last ten count for nothing", times(5, misread) + times(10, quick),
       Level::mastered, "", 100},
      {"a tie of letters goes to the first in the alphabet",
       times(2, Answer{"GE", 1}) + times(2, Answer{"DE", 1}) + times(1, quick), Level::weak, "read as D",
       100},
      {"a key that is no answer letter is read as nothing", times(3, Answer{"?E", 1}) + times(2, quick),
       Level::weak, "slow", 100},
      {"mostly timeouts", times(3, timedOut) + times(2, quick), Level::weak, "timed out", 1000},
      {"a timeout counts at its limit", times(2, timedOut) + times(1, quick), Level::weak, "timed out", 1000},
      {"half of the misses timeouts is not most",
       times(1, timedOut) + times(1, Answer{"?E", 1}) + times(3, quick), Level::weak, "slow", 100},
      {"a letter read wins over timeouts", times(3, timedOut) + times(1, misread) + times(1, quick),
       Level::weak, "read as F", 1000},
      {"revealed by wrong letters", times(3, revealed) + times(2, quick), Level::weak, "read as C", 300},
      {"right every time but slow", times(10, Answer{"E", 2.95}), Level::weak, "slow", 295},
      {"a median at the goal is within it", times(5, Answer{"E", 2.5}), Level::mastered, "", 250},
      // Of an even count, the mean of the middle two, rounded up: (2.00 + 3.01) / 2 = 2.505 -> 2.51.
      {"an even count's median", times(2, Answer{"E", 2}) + times(2, Answer{"E", 3.01}), Level::weak, "slow",
       251},
      {"an even count's median within the goal", times(3, Answer{"E", 2}) + times(3, Answer{"E", 2.99}),
       Level::mastered, "", 250},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new history for each case, so that no answers carry over into the next one's last ten.
    RecentAnswers recent;
    for (const Answer& answer : c.answers) {
      // The limit is 1000 hundredths, the 10 s that timedOut uses up in full.
      recent.add(
          recentAnswer(HighScoreTable::treble, e4, answer.keys, answer.seconds * 100, 1000, answer.outcome));
    }
    // The cases pin the default goal from both sides: a median of 250 is still mastered, one of
    // 251 is slow.
    const Standing standing = recent.standing(defaultGoalHundredths);
    EXPECT_EQ(levelName(standing.level), levelName(c.level));
    EXPECT_EQ(standing.reason, c.reason);
    EXPECT_EQ(standing.medianHundredths, c.median);
    // The case with 15 answers needs this cap: its five old misses must drop out of the count too.
    EXPECT_LE(standing.answers, 10);
  }
  // A goal of 3 s makes the slow note mastered.
  RecentAnswers slow;
  // The same ten answers of 2.95 s that are weak under the default goal; only the goal differs.
  for (int i = 0; i < 10; ++i)
    slow.add(recentAnswer(HighScoreTable::treble, e4, "E", 295, 1000, QuestionOutcome::right));
  EXPECT_EQ(slow.standing(300).level, Level::mastered);
}

TEST(Level, PractiseNextFitsItsLine) {
  // Three weak pictures whose names and reasons make a line of 86 columns: the third is dropped.
  MemoryAnswerLog log;
  // Three rounds, because two answers of a note are too few to judge and would leave all three
  // pictures fresh.
  for (int i = 0; i < 3; ++i) {
    // The fields are time, table, limit in hundredths, note, right letter, keys, seconds and
    // outcome. Keys "HQ" make this a note read as H.
    log.lines.emplace_back("2026-12-24T10:00:00Z,values,1000,quarter-rest,Q,HQ,1.00,right");
    log.lines.emplace_back("2026-12-24T10:00:00Z,values,1000,16th-down,S,ES,1.50,right");
    log.lines.emplace_back("2026-12-24T10:00:00Z,values,1000,whole-rest,W,,10.00,timeout");
  }
  PracticeSession session(&log, true);
  // The two names kept make a line of 60 columns; ", quarter-rest (read as H)" would add 26. They
  // come in the order of falling medians, 10.00 s and then 1.50 s, not in the log's order.
  EXPECT_EQ(session.advice(HighScoreTable::noteValue),
            (std::vector<std::string>{"Practise next: whole-rest (timed out), 16th-down (read as E)",
                                      "Mastered: 0 of 18 notes"}));
  // Without a log no note has answers, so none is weak and none mastered.
  PracticeSession none(nullptr, true);
  EXPECT_EQ(none.advice(HighScoreTable::bass),
            (std::vector<std::string>{"Practise next: none", "Mastered: 0 of 19 notes"}));
}

// Ten cards or more are dealt once. A smaller deck is repeated whole until the run has at least 20
// questions: 9 cards give 27, as two decks are only 18, and 7 cards give 21.
TEST(Deck, RunLengths) {
  const struct {
    std::size_t cards;
    int questions;
  } cases[] = {{19, 19}, {22, 22}, {10, 10}, {9, 27}, {2, 20}, {3, 21}, {7, 21}, {1, 20}, {5, 20}};
  for (const auto& c : cases) EXPECT_EQ(questionsForDeck(c.cards), c.questions) << c.cards;
}

// Every order of a small deck, shuffled many times after every possible last card: never twice in
// a row where any order avoids it, and every card dealt.
TEST(Deck, NeverTheSamePositionTwiceInARow) {
  FakePlatform host;
  platform::Console console(host);
  // The tight decks leave little choice: {1, 1, 2, 2} after a 1 can only go 2, 1, 2, 1. The last
  // is like a run's deck, nine notes with two weak ones doubled.
  const std::vector<std::vector<int>> decks = {
      {1, 2}, {1, 1, 2, 2}, {1, 1, 2, 3}, {1, 2, 3, 4, 5, 1, 2, 3, 4, 5}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 0, 4}};
  for (const auto& cards : decks) {
    // Some of these values are not in every deck; such a previous card rules out nothing.
    for (int previous = 0; previous <= 5; ++previous) {
      for (int round = 0; round < 50; ++round) {
        Deck deck;
        deck.shuffle(cards, previous, [&console] { return console.random(); });
        std::vector<int> dealt;
        while (const auto card = deck.deal()) dealt.push_back(*card);
        // Sorted copies compare the cards whatever their order; dealt itself keeps the order for
        // the checks on neighbours.
        std::vector<int> sorted = dealt;
        std::vector<int> expected = cards;
        std::sort(sorted.begin(), sorted.end());
        std::sort(expected.begin(), expected.end());
        ASSERT_EQ(sorted, expected);
        // front() needs a card, which the comparison above has ensured: no deck here is empty.
        ASSERT_NE(dealt.front(), previous) << "after " << previous;
        for (std::size_t i = 1; i < dealt.size(); ++i) ASSERT_NE(dealt[i], dealt[i - 1]) << i;
      }
    }
  }
  // Two positions, one of them twice, after that one: the only order repeats it at the start.
  Deck deck;
  // Starting with 2 would give 2, 1, 1, a repeat inside the deck. The expected order is 1, 2, 1,
  // which repeats only the previous card.
  deck.shuffle({1, 1, 2}, 1, [&console] { return console.random(); });
  EXPECT_EQ(deck.deal(), 1);
  EXPECT_EQ(deck.deal(), 2);
  EXPECT_EQ(deck.deal(), 1);
}

std::string lineAt(std::string_view note, const char* keys, const char* seconds,
                   const char* outcome = "right") {
  // The right letter is the first character of the note's name, so the name must not be empty:
  // "E5" gives "E5,E".
  return "2026-12-24T10:00:00Z,treble,1000," + std::string(note) + "," + std::string(1, note[0]) + "," +
         keys + "," + seconds + "," + outcome;
}

// Runs of the session's deal, as the quizzes ask for them: every note of the run, the weak ones
// twice, none twice in a row, across the runs too, and the run's length.
TEST(Deck, RunsDealEveryNoteAndTheWeakOnesTwice) {
  // Three answers each make E5 weak by misreading, A3 by timeouts and G5 by slowness, 4.00 s
  // against a goal of 2.50 s. C4 is quick and right, so it stays single.
  MemoryAnswerLog weakLog;
  for (int i = 0; i < 3; ++i) {
    weakLog.lines.push_back(lineAt("E5", "FE", "2.00"));
    weakLog.lines.push_back(lineAt("A3", "", "10.00", "timeout"));
    weakLog.lines.push_back(lineAt("G5", "G", "4.00"));
    weakLog.lines.push_back(lineAt("C4", "C", "1.00"));
  }
  // Questions quit and lines of other notes change nothing.
  weakLog.lines.push_back(lineAt("C4", "Q", "1.00", "quit"));
  const struct {
    const char* what;
    MemoryAnswerLog* log;
    const char* notes;
    int questions;
    // Only weak notes that are also in the run: with "lines,E5", the weak A3 and G5 are not dealt
    // at all.
    std::vector<std::string> twice;
  } cases[] = {
      {"the treble set, no weak note", nullptr, "", 19, {}},
      {"three weak notes", &weakLog, "", 22, {"A3", "E5", "G5"}},
      {"two notes: ten decks of two", nullptr, "C4,D4", 20, {}},
      {"the lines, one of them weak: three decks of six", &weakLog, "lines,E5", 21, {"E5"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakePlatform host;
    platform::Console console(host);
    PracticeSession session(c.log, true, readNoteList(c.notes).choice);
    const auto notes = session.positions(HighScoreTable::treble);
    // Kept outside the loop over runs, so that a run's first note is compared with the last of the
    // run before. It is empty only before the first run.
    std::optional<int> last;
    for (int run = 0; run < 3; ++run) {
      std::map<std::string, int> dealt;
      // Passing true starts a new run and deals its first question; false goes on with the run.
      // The run's length is asked for after this call.
      const int first = *session.dealPosition(HighScoreTable::treble, true, console);
      ASSERT_EQ(session.questionsInRun(HighScoreTable::treble), c.questions);
      if (last) {
        EXPECT_NE(first, *last) << "from one run to the next";
      }
      last = first;
      ++dealt[positionName(HighScoreTable::treble, first)];
      // From 2, as the call that started the run dealt question 1.
      for (int question = 2; question <= c.questions; ++question) {
        const int position = *session.dealPosition(HighScoreTable::treble, false, console);
        ASSERT_NE(position, *last) << "question " << question;
        last = position;
        ++dealt[positionName(HighScoreTable::treble, position)];
      }
      // A deck holds each note once and each weak one once more: 22 / (19 + 3) is 1 deck, and 21 /
      // (6 + 1) is 3.
      const int decks = c.questions / static_cast<int>(notes.size() + c.twice.size());
      // The map has no entry for a note that was never dealt, so the loop below would miss it; the
      // size catches it.
      EXPECT_EQ(dealt.size(), notes.size());
      for (const auto& [name, count] : dealt) {
        const bool weak = std::find(c.twice.begin(), c.twice.end(), name) != c.twice.end();
        EXPECT_EQ(count, decks * (weak ? 2 : 1)) << name;
      }
    }
  }
}

TEST(Deck, TheWeakSetIsFixedAtTheStartOfTheRun) {
  FakePlatform host;
  platform::Console console(host);
  MemoryAnswerLog log;
  // Two notes without history: ten decks of two make the 20 questions.
  PracticeSession session(&log, true, readNoteList("F4,G4").choice);
  const int f4 = *positionNamed(HighScoreTable::treble, "F4");
  (void)session.dealPosition(HighScoreTable::treble, true, console);
  EXPECT_EQ(session.questionsInRun(HighScoreTable::treble), 20);
  // Three timeouts in the run make F4 weak, for the next run only.
  for (int i = 0; i < 3; ++i) {
    // No key pressed, and the time taken equals the limit, both 1000 hundredths.
    session.questionEnded(HighScoreTable::treble, f4, {"", 1000, 1000, QuestionOutcome::timeout});
    (void)session.dealPosition(HighScoreTable::treble, false, console);
  }
  // The level itself follows the answers at once; only the run in progress keeps its deck and
  // length.
  EXPECT_TRUE(session.weak(HighScoreTable::treble, f4));
  EXPECT_EQ(session.questionsInRun(HighScoreTable::treble), 20);
  (void)session.dealPosition(HighScoreTable::treble, true, console);
  // F4 now counts twice, so the deck has three cards, and seven decks make 21 questions.
  EXPECT_EQ(session.questionsInRun(HighScoreTable::treble), 21);
  ASSERT_EQ(log.lines.size(), 4U);
  // The time is written in seconds, 10.00, but the limit stays in hundredths. The empty keys leave
  // their field empty between two commas.
  EXPECT_EQ(log.lines[1], "2026-12-25T10:00:00Z,treble,1000,F4,F,,10.00,timeout");
}

TEST(Practice, PlainRunsAreRankedAndDealNothing) {
  FakePlatform host;
  platform::Console console(host);
  MemoryAnswerLog log;
  // Having a log does not make a session practice; the second argument does. Without it no
  // position is dealt and no run length is set, even with a log.
  PracticeSession logOnly(&log, false);
  EXPECT_TRUE(logOnly.ranked());
  EXPECT_EQ(logOnly.dealPosition(HighScoreTable::bass, true, console), std::nullopt);
  EXPECT_EQ(logOnly.questionsInRun(HighScoreTable::bass), std::nullopt);
  PracticeSession practice(&log, true);
  EXPECT_FALSE(practice.ranked());
}

}  // namespace
}  // namespace stavorix::practice
