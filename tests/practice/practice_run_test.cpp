// SPDX-License-Identifier: GPL-3.0-or-later
// The quizzes with the practice hooks, on the fake host: what the log gets from each way a question
// ends, and the results of a practice run.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "app/program.h"
#include "platform/key.h"
#include "practice/log_line.h"
#include "practice/practice_session.h"
#include "quiz/note_value_glyphs.h"
#include "support/memory_answer_log.h"
#include "support/screen_fixture.h"
#include "support/screen_text.h"

namespace stavorix::practice {
namespace {

using flow::ScreenId;
using platform::Key;
using testing::goldenScreen;

Key key(char c) { return Key::character(static_cast<std::uint8_t>(c)); }
const Key enter = Key::character(platform::keys::enter);

struct PracticeRunTest : testing::ScreenTest {
  testing::MemoryAnswerLog log;

  // Runs the quiz's question entries from the first question until they lead elsewhere.
  flow::Next runQuiz(flow::Next first) {
    flow::Next next = first;
    while (next.id == first.id) next = app::runScreen(next, ctx);
    return next;
  }

  // Answers every treble question right, read off the screen, `seconds` after it is shown, and
  // notes each note asked in `asked`.
  void answerTrebleRight(std::vector<std::string>& asked, double seconds) {
    host.responder = [this, &asked, seconds](std::optional<double>) -> std::optional<Key> {
      const std::string row21 = testing::textAt(host.shown, 21, 1, 60);
      if (row21.find("YES!") != std::string::npos || row21.find("Name the note") == std::string::npos) {
        return enter;
      }
      for (int row = 1; row <= 19; ++row) {
        if (testing::textAt(host.shown, row, 48, 3) == "███") {
          const int position = 19 - row;
          asked.push_back(positionName(HighScoreTable::treble, position));
          if (seconds > 0) host.setClock(host.now() + seconds);
          return key(answerLetter(HighScoreTable::treble, position));
        }
      }
      return std::nullopt;
    };
  }
};

TEST_F(PracticeRunTest, EveryWayAQuestionEndsIsLogged) {
  // Only E4 in the treble quiz, so that every question is known.
  PracticeSession session(&log, true, readNoteList("E4").choice);
  ctx.hooks = &session;
  log.secondsPerAppend = 65;
  host.keyAfter(1, key('D'));  // wrong, then right at 2.5 s
  host.keyAfter(1.5, key('e'));
  host.keyAfter(1, enter);
  host.keyAfter(1, key('A'));  // three wrong keys: revealed at 1.5 s
  host.keyAfter(0.25, key('1'));
  host.keyAfter(0.25, Key::extended(platform::keys::scanUp));
  host.keyAfter(1, enter);
  host.keyAfter(12, enter);    // no key: the limit of 10 s passes
  host.keyAfter(2, key('q'));  // the quit key after 2 s
  EXPECT_EQ(runQuiz({ScreenId::TrebleQuiz}).id, ScreenId::MainMenu);
  EXPECT_EQ(log.lines, (std::vector<std::string>{
                           "when,quiz,time_limit,note,answer,keys,seconds,outcome",
                           "2026-12-25T10:00:00Z,treble,1000,E4,E,DE,2.50,right",
                           "2026-12-25T10:01:05Z,treble,1000,E4,E,A??,1.50,revealed",
                           "2026-12-25T10:02:10Z,treble,1000,E4,E,,10.00,timeout",
                           "2026-12-25T10:03:15Z,treble,1000,E4,E,Q,2.00,quit",
                       }));
}

TEST_F(PracticeRunTest, TheNoteValueQuizLogsItsPictures) {
  // Logged only: the pictures are drawn at random, and the log names each as it was shown.
  PracticeSession session(&log, false);
  std::set<int> shown;
  for (int question = 1; question <= 12; ++question) {
    SCOPED_TRACE(question);
    // A host of its own for each question, whose clock seeds the picture: a new time of day for each.
    testing::ScreenRun run;
    run.ctx.hooks = &session;
    run.ctx.state.timeLimit = 250.5F;
    run.host.setClock(36000 + 37.0 * question);
    run.host.keyAfter(1, key('5'));
    run.host.keyAfter(1, key('t'));
    run.host.keyAfter(0, key('x'));
    run.host.keys("\r");
    ASSERT_EQ(app::runScreen({ScreenId::NoteValueQuiz}, run.ctx).id, ScreenId::NoteValueQuiz);
    ASSERT_EQ(log.lines.size(), static_cast<std::size_t>(question) + 1);
    const auto entry = readLogLine(log.lines.back());
    ASSERT_TRUE(entry) << log.lines.back();
    EXPECT_EQ(entry->quiz, HighScoreTable::noteValue);
    EXPECT_EQ(entry->timeLimit, 250.5F);
    // The picture on the screen is the one logged.
    const int kind = entry->position / 6 + 1;
    const int value = entry->position % 6 + 1;
    const auto glyph = quiz::noteValueGlyph(quiz::glyphKindOf(kind), value);
    for (int row = 0; row < quiz::glyphHeight; ++row) {
      EXPECT_EQ(testing::textAt(run.host.shown, row + 6, 5, kind == 1 ? 8 : 9),
                glyph[static_cast<std::size_t>(row)]);
    }
    shown.insert(entry->position);
    if (value == 1) {
      EXPECT_EQ(entry->keys, "?T");
      EXPECT_EQ(entry->outcome, flow::QuestionOutcome::right);
      EXPECT_EQ(entry->hundredths, 200U);
    } else {
      EXPECT_EQ(entry->keys, "?TX");
      EXPECT_EQ(entry->outcome, flow::QuestionOutcome::revealed);
      EXPECT_EQ(entry->hundredths, 200U);
    }
  }
  EXPECT_GE(shown.size(), 4U) << "the pictures did not vary";
  ctx.hooks = &session;
  host.keyAfter(1, key('f'));
  EXPECT_EQ(app::runScreen({ScreenId::NoteValueQuiz}, ctx).id, ScreenId::MainMenu);
  EXPECT_NE(log.lines.back().find(",F,1.00,quit"), std::string::npos) << log.lines.back();
}

TEST_F(PracticeRunTest, APracticeRunDealsEveryNoteOfTheListAndIsNeverRanked) {
  PracticeSession session(&log, true, readNoteList("lines").choice);
  ctx.hooks = &session;
  // Twenty right answers at once, read off the screen.
  std::vector<std::string> asked;
  answerTrebleRight(asked, 0);
  const flow::Next results = runQuiz({ScreenId::TrebleQuiz});
  ASSERT_EQ(results.id, ScreenId::Results);
  ASSERT_EQ(asked.size(), 20U);
  // The five lines, each once in every five questions.
  for (std::size_t start = 0; start + 5 <= asked.size(); start += 5) {
    std::vector<std::string> five(asked.begin() + static_cast<std::ptrdiff_t>(start),
                                  asked.begin() + static_cast<std::ptrdiff_t>(start) + 5);
    std::sort(five.begin(), five.end());
    EXPECT_EQ(five, (std::vector<std::string>{"B4", "D5", "E4", "F5", "G4"})) << start;
  }
  EXPECT_EQ(log.lines.size(), 21U);

  host.responder = nullptr;
  host.keys("\r");
  EXPECT_EQ(app::runScreen(results, ctx).id, ScreenId::MainMenu);
  // Four answers each at once: good, not yet mastered, and none weak.
  EXPECT_EQ(host.shown.toString(), goldenScreen(R"(
YOUR SCORE IS:  60000
Practice run: this score is not kept.
Practise next: none
Mastered: 0 of 5 notes
Press ENTER to continue.
)"));
  EXPECT_EQ(ctx.state.round.rank, 0);
  // No score file was made or opened.
  for (const char* name : {"HIGHTREB.DAT", "HIGHBASS.DAT", "HIGHALT.DAT"}) {
    EXPECT_FALSE(host.memoryFiles().exists(name)) << name;
  }
  EXPECT_EQ(host.memoryFiles().openCount(), 0);
}

// The student of a week: E5 taken for F ten times, A3 timed out ten times at 30 s, G5 right but in
// 4 s, every other note right in 1 s. A full treble run, every note right in 0.3 s, deals 22
// questions, and the results say what comes next.
TEST_F(PracticeRunTest, TheResultsSayWhatToPractiseNext) {
  for (int i = 0; i < 10; ++i) {
    for (int position = 0; position < 19; ++position) {
      const std::string name = positionName(HighScoreTable::treble, position);
      const std::string letter(1, answerLetter(HighScoreTable::treble, position));
      std::string rest = "1000,";
      rest.append(name).append(",").append(letter).append(",").append(letter).append(",1.00,right");
      if (name == "E5") rest = "1000,E5,E,FE,2.00,right";
      if (name == "A3") rest = "3000,A3,A,,30.00,timeout";
      if (name == "G5") rest = "1000,G5,G,G,4.00,right";
      log.append("2026-12-20T10:00:00Z,treble," + rest);
    }
  }
  PracticeSession session(&log, true);
  ctx.hooks = &session;
  std::vector<std::string> asked;
  answerTrebleRight(asked, 0.3);
  const flow::Next results = runQuiz({ScreenId::TrebleQuiz});
  ASSERT_EQ(results.id, ScreenId::Results);
  EXPECT_EQ(asked.size(), 22U);
  for (const char* twice : {"A3", "E5", "G5"})
    EXPECT_EQ(std::count(asked.begin(), asked.end(), twice), 2) << twice;
  for (std::size_t i = 1; i < asked.size(); ++i) EXPECT_NE(asked[i], asked[i - 1]) << i;
  host.responder = nullptr;
  host.keys("\r");
  EXPECT_EQ(app::runScreen(results, ctx).id, ScreenId::MainMenu);
  EXPECT_EQ(host.shown.toString(), goldenScreen(R"(
YOUR SCORE IS:  65340
Practice run: this score is not kept.
Practise next: A3 (timed out), E5 (read as F), G5 (slow)
Mastered: 16 of 19 notes
Press ENTER to continue.
)"));
}

TEST_F(PracticeRunTest, AnswersLoggedWithoutPracticeAreRankedAsAlways) {
  PracticeSession session(&log, false);
  ctx.hooks = &session;
  ctx.state.round.score = 2900;
  host.keys("Ann\r\r");
  EXPECT_EQ(app::runScreen({ScreenId::Results, HighScoreTable::bass}, ctx).id, ScreenId::MainMenu);
  EXPECT_EQ(host.shown.toString(), goldenScreen(R"(
YOUR SCORE IS:  2900
Enter your name: Ann
Press ENTER to continue.
)"));
  EXPECT_EQ(ctx.state.round.rank, 1);
  EXPECT_NE(host.readFile("HIGHBASS.DAT").find("Ann"), std::string::npos);
}

}  // namespace
}  // namespace stavorix::practice
