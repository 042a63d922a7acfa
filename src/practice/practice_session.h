// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The quizzes' hooks as the command line sets them: an answer log (`--log`, and always in a practice
// run), and practice runs (`--practice`, `--notes`) that deal their questions from a deck, weak notes
// twice, and are never ranked.

#include <array>
#include <optional>
#include <vector>

#include "flow/quiz_hooks.h"
#include "platform/answer_log.h"
#include "practice/deck.h"
#include "practice/notes.h"

namespace stavorix::practice {

class PracticeSession final : public flow::QuizHooks {
 public:
  // `log` may be null: nothing is logged. `notes` narrows the clef quizzes of a practice run.
  PracticeSession(platform::AnswerLog* log, bool practice, NoteChoice notes = {});

  std::optional<int> dealPosition(HighScoreTable quiz, bool firstOfRun, platform::Console& console) override;
  void questionEnded(HighScoreTable quiz, int position, const flow::QuestionTrace& trace) override;
  bool ranked() const override { return !practice_; }

  // Whether the position counts as weak now, by the log and the answers of this run of the program.
  bool weak(HighScoreTable quiz, int position);
  // The positions a practice run of the quiz deals from.
  std::vector<int> positions(HighScoreTable quiz) const;

 private:
  void learn(HighScoreTable quiz, int position, const flow::QuestionTrace& trace);
  void readLogOnce();

  platform::AnswerLog* log_;
  bool practice_;
  NoteChoice notes_;
  bool logRead_ = false;
  std::array<std::vector<RecentAnswers>, std::size(allQuizzes)> recent_;
  std::array<Deck, std::size(allQuizzes)> decks_;
};

}  // namespace stavorix::practice
