// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The quizzes' hooks as the command line sets them: an answer log (`--log`, and always in a practice
// run), and practice runs (`--practice`, `--notes`) that deal every note of the run once and the weak
// ones twice, and are never ranked.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "flow/quiz_hooks.h"
#include "platform/answer_log.h"
#include "practice/deck.h"
#include "practice/level.h"
#include "practice/notes.h"

namespace stavorix::practice {

class PracticeSession final : public flow::QuizHooks {
 public:
  // `log` may be null: nothing is logged. `notes` narrows the clef quizzes of a practice run;
  // `goalHundredths` is the speed goal of the level rule.
  PracticeSession(platform::AnswerLog* log, bool practice, NoteChoice notes = {},
                  std::int64_t goalHundredths = defaultGoalHundredths);

  std::optional<int> dealPosition(HighScoreTable quiz, bool firstOfRun, platform::Console& console) override;
  void questionEnded(HighScoreTable quiz, int position, const flow::QuestionTrace& trace) override;
  bool ranked() const override { return !practice_; }
  std::optional<int> questionsInRun(HighScoreTable quiz) const override;
  // "Practise next: ..." and "Mastered: N of M notes" of the run's notes, this run's answers counted.
  std::vector<std::string> advice(HighScoreTable quiz) override;

  // The deal itself, with the random numbers given.
  std::optional<int> deal(HighScoreTable quiz, bool firstOfRun, const std::function<float()>& random);

  // Where the position stands now, by the log and the answers of this run of the program.
  Standing standing(HighScoreTable quiz, int position);
  bool weak(HighScoreTable quiz, int position) { return standing(quiz, position).level == Level::weak; }
  // The positions a practice run of the quiz deals from.
  std::vector<int> positions(HighScoreTable quiz) const;

 private:
  // What a run deals, worked out once at its first question.
  struct Run {
    std::vector<int> cards;  // every position once, the weak ones twice
    int questions = 0;
    Deck deck;
    std::optional<int> lastDealt;
  };

  void learn(HighScoreTable quiz, int position, const flow::QuestionTrace& trace);
  void readLogOnce();

  platform::AnswerLog* log_;
  bool practice_;
  NoteChoice notes_;
  std::int64_t goal_;
  bool logRead_ = false;
  std::array<std::vector<RecentAnswers>, std::size(allQuizzes)> recent_;
  std::array<Run, std::size(allQuizzes)> runs_;
};

}  // namespace stavorix::practice
