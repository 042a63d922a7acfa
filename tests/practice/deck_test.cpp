// SPDX-License-Identifier: GPL-3.0-or-later
#include "practice/deck.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/console.h"
#include "practice/practice_session.h"
#include "support/fake_platform.h"
#include "support/memory_answer_log.h"

namespace stavorix::practice {
namespace {

using testing::FakePlatform;
using testing::MemoryAnswerLog;

// Checks how PracticeSession picks questions: it deals positions from a shuffled deck, narrows the
// deck to chosen notes, and puts notes it finds weak in twice. Weakness comes from the answer log,
// which the tests fill with text lines before they create the session or extend through
// questionEnded. The second argument of dealPosition is true for the first question of a run and
// starts the deck afresh. A session without practice deals nothing and stays ranked.
TEST(Deck, NineteenDealsAreNineteenPositions) {
  FakePlatform host;
  platform::Console console(host);
  PracticeSession session(nullptr, true);
  for (HighScoreTable quiz : allQuizzes) {
    SCOPED_TRACE(std::string(quizName(quiz)));
    for (int run = 0; run < 3; ++run) {
      std::set<int> dealt;
      for (int i = 0; i < positionCount(quiz); ++i) {
        const auto position = session.dealPosition(quiz, i == 0, console);
        ASSERT_TRUE(position);
        ASSERT_GE(*position, 0);
        ASSERT_LT(*position, positionCount(quiz));
        dealt.insert(*position);
      }
      // As many deals as positions, all different, means each came exactly once. Repeating the run
      // shows that a new one starts with a full deck.
      EXPECT_EQ(dealt.size(), static_cast<std::size_t>(positionCount(quiz)));
    }
  }
}

TEST(Deck, ShufflesTheOrder) {
  FakePlatform host;
  platform::Console console(host);
  PracticeSession session(nullptr, true);
  std::set<std::vector<int>> orders;
  for (int run = 0; run < 4; ++run) {
    std::vector<int> order;
    order.reserve(19);
    for (int i = 0; i < 19; ++i)
      order.push_back(*session.dealPosition(HighScoreTable::treble, i == 0, console));
    orders.insert(order);
  }
  // Four shuffles of 19 notes coincide with negligible chance, so fewer than four different orders
  // would mean that the deck is not shuffled anew for each run.
  EXPECT_EQ(orders.size(), 4U);
}

// Turns treble positions into note names, so that expectations can be written as C4 and not as an
// index. It fits positions of the treble quiz only.
std::vector<std::string> namesOf(const std::vector<int>& positions) {
  std::vector<std::string> names;
  names.reserve(positions.size());
  for (int position : positions) names.push_back(positionName(HighScoreTable::treble, position));
  return names;
}

TEST(Deck, TheDeckGoesOnAcrossARunAndStartsAfreshWithTheNext) {
  FakePlatform host;
  platform::Console console(host);
  // The note list narrows the deck to two cards, so four deals in one run pass through it twice.
  PracticeSession session(nullptr, true, readNoteList("C4,E4").choice);
  std::vector<int> dealt;
  dealt.reserve(4);
  for (int i = 0; i < 4; ++i) dealt.push_back(*session.dealPosition(HighScoreTable::treble, i == 0, console));
  // Two notes: each once in the first two deals and once in the next two.
  EXPECT_NE(dealt[0], dealt[1]);
  EXPECT_NE(dealt[2], dealt[3]);
  // A new run after one question starts with both again.
  const int firstOfRun = *session.dealPosition(HighScoreTable::treble, true, console);
  // Had the old deck gone on, its one remaining card would have come first and the next shuffle
  // could have repeated it. A fresh deck of two must give two different notes.
  EXPECT_NE(*session.dealPosition(HighScoreTable::treble, false, console), firstOfRun);
  // A run left after five questions: the next deals all 19 notes before any comes twice.
  PracticeSession all(nullptr, true);
  // Leaves 14 of 19 cards undealt. If the next run used those up first, its last 5 deals would
  // come from a new shuffle and could repeat some of them.
  for (int i = 0; i < 5; ++i) (void)all.dealPosition(HighScoreTable::treble, i == 0, console);
  std::set<int> next;
  for (int i = 0; i < 19; ++i) next.insert(*all.dealPosition(HighScoreTable::treble, i == 0, console));
  EXPECT_EQ(next.size(), 19U);
  EXPECT_EQ(namesOf(session.positions(HighScoreTable::treble)), (std::vector<std::string>{"C4", "E4"}));
  // The note-value quiz is not narrowed; the bass quiz has both notes too, and a quiz with none of
  // the notes asks all of its own.
  EXPECT_EQ(session.positions(HighScoreTable::noteValue).size(), 18U);
  EXPECT_EQ(session.positions(HighScoreTable::bass).size(), 2U);
  PracticeSession trebleOnly(nullptr, true, readNoteList("F5").choice);
  // F5 is not among the bass notes. An empty choice would leave nothing to deal, so that quiz
  // falls back to its full 19.
  EXPECT_EQ(trebleOnly.positions(HighScoreTable::bass).size(), 19U);
}

// A log of answers at one treble note, E4, under a limit of 10 seconds: for each, whether it was
// right at the first key and its time.
struct Answer {
  // False puts a wrong key before the right one in the log line; the answer still ends as right.
  bool firstTry;
  double seconds;
};
// Builds one log line for a treble question. The limit of 1000 is in hundredths of a second, so 10
// seconds, while the time is written in seconds with two decimals. A missed E4 gets the keys ?E
// and a good one just E.
std::string lineOf(const Answer& answer, std::string_view note = "E4") {
  const std::string letter(1, note[0]);
  const std::string keys = answer.firstTry ? letter : "?" + letter;
  std::array<char, 16> time{};
  (void)std::snprintf(time.data(), time.size(), "%.2f", answer.seconds);
  return "2026-12-24T10:00:00Z,treble,1000," + std::string(note) + "," + letter + "," + keys + "," +
         time.data() + ",right";
}

// A note is weak when fewer than 8 in 10 of its latest answers, ten at most, were right at the
// first key, or when their median time is above half the limit. With 6, 6 and 2 seconds the median
// is 6, over the 5 allowed, so the note is weak though each answer was right. A note without
// answers is not weak.
TEST(WeakNotes, ByTheirLastTenAnswers) {
  const Answer good{true, 2};
  const Answer missed{false, 2};
  const Answer slow{true, 6};
  const struct {
    const char* what;
    std::vector<Answer> answers;
    bool weak;
  } cases[] = {
      {"never asked", {}, false},
      {"always right and quick", {good, good, good}, false},
      {"8 of 10 at the first try", {missed, missed, good, good, good, good, good, good, good, good}, false},
      {"7 of 10 at the first try", {missed, missed, missed, good, good, good, good, good, good, good}, true},
      {"one miss of one", {missed}, true},
      {"misses older than the last ten",
       {missed, missed, missed, missed, good, good, good, good, good, good, good, good, good, good},
       false},
      {"a miss among the last ten",
       {good, good, good, good, good, good, good, good, good, good, missed, missed, missed},
       true},
      {"median above half the limit", {slow, slow, good}, true},
      {"median at half the limit is not above it", {Answer{true, 5}, Answer{true, 5}, good}, false},
      // Of an even count, the mean of the middle two: 5.5 s, and 4.5 s.
      {"median of 2, 4, 7 and 8 seconds", {good, Answer{true, 4}, Answer{true, 7}, Answer{true, 8}}, true},
      {"median of 2, 3, 6 and 8 seconds", {good, Answer{true, 3}, Answer{true, 6}, Answer{true, 8}}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryAnswerLog log;
    log.lines.emplace_back(platform::answerLogHeader);
    // Answers go in oldest first, since the order of the lines decides which ten are the last. Ten
    // good ones after four misses push the misses out.
    for (const Answer& answer : c.answers) log.lines.push_back(lineOf(answer));
    // Lines of other notes and quizzes, unreadable ones and questions quit count for nothing here.
    log.lines.push_back(lineOf(missed, "G4"));
    log.lines.emplace_back("2026-12-24T10:00:00Z,bass,1000,E4,E,D,9.00,revealed");
    // The comma in the time splits it into two fields, so the line has one too many and cannot be
    // read.
    log.lines.emplace_back("2026-12-24T10:00:00Z,treble,1000,E4,E,D,9,0,revealed");
    log.lines.emplace_back("2026-12-24T10:00:00Z,treble,1000,E4,E,Q,9.00,quit");
    PracticeSession session(&log, true);
    EXPECT_EQ(session.weak(HighScoreTable::treble, *positionNamed(HighScoreTable::treble, "E4")), c.weak);
    // G4 has a single miss and is weak in every case, which shows that its line was read and
    // counted for its own note.
    EXPECT_TRUE(session.weak(HighScoreTable::treble, *positionNamed(HighScoreTable::treble, "G4")));
  }
}

TEST(WeakNotes, ComeTwiceInTheDeck) {
  MemoryAnswerLog log;
  log.lines.push_back(lineOf({false, 1}, "E4"));
  // Right at the first key but after 9 seconds, above the 5 that half the limit allows, so C6 is
  // weak by time alone, as E4 is by its miss.
  log.lines.push_back(lineOf({true, 9}, "C6"));
  FakePlatform host;
  platform::Console console(host);
  PracticeSession session(&log, true);
  std::map<std::string, int> dealt;
  // 19 notes and a second card for each of the two weak ones make a deck of 21, so this loop deals
  // it exactly once through.
  for (int i = 0; i < 21; ++i) {
    ++dealt[positionName(HighScoreTable::treble,
                         *session.dealPosition(HighScoreTable::treble, i == 0, console))];
  }
  // The extra cards must not push any other note out of the deck.
  EXPECT_EQ(dealt.size(), 19U);
  EXPECT_EQ(dealt["E4"], 2);
  EXPECT_EQ(dealt["C6"], 2);
  EXPECT_EQ(dealt["G4"], 1);
  // The 22nd deal starts the next shuffle.
  ASSERT_TRUE(session.dealPosition(HighScoreTable::treble, false, console));
}

TEST(WeakNotes, AnAnswerOfThisRunCountsAtTheNextShuffle) {
  FakePlatform host;
  platform::Console console(host);
  MemoryAnswerLog log;
  PracticeSession session(&log, true);
  const int f4 = *positionNamed(HighScoreTable::treble, "F4");
  EXPECT_FALSE(session.weak(HighScoreTable::treble, f4));
  // The question ran out of time with no key pressed. That is no right first key, and its 10
  // seconds are above half the limit, so this one answer makes the note weak.
  session.questionEnded(HighScoreTable::treble, f4, {"", 1000, 1000, flow::QuestionOutcome::timeout});
  EXPECT_TRUE(session.weak(HighScoreTable::treble, f4));
  // The log was empty, so one line comes ahead of the answer, which is therefore at index 1.
  ASSERT_EQ(log.lines.size(), 2U);
  EXPECT_EQ(log.lines[1], "2026-12-25T10:00:00Z,treble,1000,F4,F,,10.00,timeout");
}

TEST(Practice, PlainRunsAreRankedAndDealNothing) {
  FakePlatform host;
  platform::Console console(host);
  MemoryAnswerLog log;
  PracticeSession logOnly(&log, false);
  // Keeping a log does not cost a run its ranking; practice does, as the second session shows with
  // the same log.
  EXPECT_TRUE(logOnly.ranked());
  // No value tells the caller that the session does not choose the question.
  EXPECT_EQ(logOnly.dealPosition(HighScoreTable::bass, true, console), std::nullopt);
  PracticeSession practice(&log, true);
  EXPECT_FALSE(practice.ranked());
}

}  // namespace
}  // namespace stavorix::practice
