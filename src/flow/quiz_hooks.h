// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a quiz asks of the practice run and the answer log, when the command line turned either on.
// Without them the quizzes draw their questions at random and rank their scores, as always.

#include <optional>
#include <string>
#include <vector>

#include "flow/flow.h"
#include "platform/console.h"

namespace stavorix::flow {

// How a question ended.
enum class QuestionOutcome {
  right,     // the right key
  revealed,  // the third wrong key
  timeout,   // the time limit passed
  quit,      // the quiz was left by its quit key
};

// One question as the student answered it.
struct QuestionTrace {
  std::string keys;      // every key pressed while answering: letters as capitals, any other key '?'
  float hundredths = 0;  // the time until the right key, the third wrong key, the quit key or the limit
  float timeLimit = 0;   // the limit the question was asked under, in hundredths
  QuestionOutcome outcome = QuestionOutcome::right;
};

class QuizHooks {
 public:
  virtual ~QuizHooks() = default;
  // The position of the next question (from 0: a clef quiz's note pair, or a note-value picture as
  // (kind - 1) * 6 + value - 1), or nullopt to draw it at random as usual. `firstOfRun` starts a run.
  virtual std::optional<int> dealPosition(HighScoreTable quiz, bool firstOfRun,
                                          platform::Console& console) = 0;
  // A question of the quiz at that position has ended.
  virtual void questionEnded(HighScoreTable quiz, int position, const QuestionTrace& trace) = 0;
  // False for a practice run: its results are shown but never ranked or stored.
  virtual bool ranked() const = 0;
  // The number of questions of the run under way, once its first question is dealt; nullopt for the
  // usual 20.
  virtual std::optional<int> questionsInRun(HighScoreTable quiz) const = 0;
  // The lines the results screen of a run that is not ranked shows under its note, one a row.
  virtual std::vector<std::string> advice(HighScoreTable quiz) = 0;
};

}  // namespace stavorix::flow
