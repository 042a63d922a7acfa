// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The timed answer of one question, shared by the three quizzes: from the moment the question and its
// prompt stand on the screen until the right key, the third wrong key or the end of the time limit,
// and then one key to go on.

#include <string_view>

#include "flow/flow.h"
#include "flow/quiz_hooks.h"
#include "quiz/quiz_profile.h"

namespace stavorix::quiz {

enum class QuestionEnd {
  next,  // answered or revealed, and a key pressed to go on: the question entry asks the next one
  quit,  // the quit key: the run is dropped and the main menu follows
};

// The questions of the run under way: 20, or as many as a practice run's deck makes.
float questionsInRun(const flow::Context& ctx, const QuizProfile& profile);

// Row 21: the question number in console number format, then the profile's prompt, no line end.
void printQuestionPrompt(platform::Console& console, float questionNumber, const QuizProfile& profile);

// Runs the timed answer on `ctx.state.round`, whose `answer` (and `noteRow` for the note form of the
// reveal) the question entry has set. Writes `startTime`, `tries` and `score`; reads `timeLimit` at
// every timeout test. Sets no colour and never clears the screen. With a trace, also notes the keys
// pressed, the time taken and how the question ended.
QuestionEnd runTimedQuestion(flow::Context& ctx, const QuizProfile& profile,
                             flow::QuestionTrace* trace = nullptr);

// The low tone of a wrong key and what the key costs.
inline constexpr float wrongKeyHertz = 349;
inline constexpr float wrongKeyTicks = 4;
inline constexpr float wrongKeyPenalty = 500;
// A right key earns this much less the hundredths taken.
inline constexpr float rightKeyAward = 3000;

}  // namespace stavorix::quiz
