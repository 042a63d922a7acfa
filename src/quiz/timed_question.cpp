// SPDX-License-Identifier: GPL-3.0-or-later
#include "quiz/timed_question.h"

#include <algorithm>

#include "platform/key.h"

namespace stavorix::quiz {
namespace {

using platform::Console;
using platform::Key;

// The shortest wait for a key while answering. The deadline is a strict one (the limit itself is
// still in time), so a wait that ends exactly on it is followed by one this short, which lets the
// clock pass the limit without spinning.
constexpr double shortestWaitSeconds = 0.001;

// Answers are timed on the clock of the time the screen was in view, in hundredths: the time of day
// may jump (daylight saving, a clock set by hand or by the network) and the question may be out of
// sight for a while, and neither counts. The time since the question began is taken in double
// precision and only then rounded, so that it keeps its hundredths however long the program has run.
float hundredthsSince(Console& console, double startSeconds) {
  return static_cast<float>((console.shownClock() - startSeconds) * 100.0);
}

// A key as the answer log keeps it: a letter as its capital, any other key as '?'.
char traceLetter(const Key& key) {
  const std::string& text = key.text();
  if (text.size() == 1 && text[0] >= 'A' && text[0] <= 'Z') return text[0];
  return '?';
}

// The question's end for the answer log, when one is kept.
void traceEnd(flow::QuestionTrace* trace, flow::QuestionOutcome outcome, float hundredths) {
  if (trace == nullptr) return;
  trace->outcome = outcome;
  trace->hundredths = hundredths;
}

QuestionEnd reveal(Console& console, const flow::QuizRound& round, const QuizProfile& profile) {
  switch (profile.reveal) {
    case RevealForm::note:
      console.locate(static_cast<int>(round.noteRow), 65);
      console.print(round.answer);
      console.locate(21, profile.feedbackColumn);
      console.print("PRESS ENTER");
      break;
    case RevealForm::value:
      console.locate(21, profile.feedbackColumn);
      console.print(profile.revealName(round.answer));
      console.print(".  PRESS ENTER");
      break;
  }
  console.waitKey();  // any key goes on, the quit key too
  return QuestionEnd::next;
}

}  // namespace

float questionsInRun(const flow::Context& ctx, const QuizProfile& profile) {
  if (ctx.hooks == nullptr) return questionsPerRun;
  const auto questions = ctx.hooks->questionsInRun(profile.table);
  return questions ? static_cast<float>(*questions) : questionsPerRun;
}

void printQuestionPrompt(Console& console, float questionNumber, const QuizProfile& profile) {
  console.locate(21, 1);
  console.printNumber(questionNumber);
  console.print(profile.promptText);
}

QuestionEnd runTimedQuestion(flow::Context& ctx, const QuizProfile& profile, flow::QuestionTrace* trace) {
  Console& console = ctx.console;
  flow::QuizRound& round = ctx.state.round;
  const double startSeconds = console.shownClock();
  round.startTime = static_cast<float>(startSeconds * 100.0);
  round.tries = 0;
  if (trace != nullptr) *trace = {{}, 0, ctx.state.timeLimit, flow::QuestionOutcome::right};

  for (;;) {
    const float elapsed = hundredthsSince(console, startSeconds);
    if (elapsed > ctx.state.timeLimit) {
      console.beep();
      traceEnd(trace, flow::QuestionOutcome::timeout, ctx.state.timeLimit);
      return reveal(console, round, profile);
    }

    // Sleep until a key or the deadline; a key that comes first is compared before the next timeout
    // test, so a key at the limit itself is in time. However the wait ends, the next pass reckons the
    // time left afresh from the clock.
    const double remaining =
        (static_cast<double>(ctx.state.timeLimit) - static_cast<double>(elapsed)) / 100.0;
    const std::optional<Key> pressed = console.readKeyWithin(std::max(remaining, shortestWaitSeconds));
    if (!pressed) continue;

    const Key key = platform::foldKey(*pressed);
    if (trace != nullptr) trace->keys += traceLetter(key);
    if (key.is(profile.quitKey)) {
      traceEnd(trace, flow::QuestionOutcome::quit, hundredthsSince(console, startSeconds));
      return QuestionEnd::quit;
    }

    if (key.text() == round.answer) {
      // The award: the time taken, from a fresh reading of the clock, and then the award, in single
      // precision.
      const float taken = hundredthsSince(console, startSeconds);
      round.score = (round.score - taken) + rightKeyAward;
      traceEnd(trace, flow::QuestionOutcome::right, taken);

      console.locate(21, profile.feedbackColumn);
      console.print(profile.feedbackText);
      console.print(round.answer);
      console.print("'.  PRESS ENTER.");
      console.waitKey();  // any key goes on, the quit key too
      return QuestionEnd::next;
    }

    // Every other key is wrong, one try per press; the time keeps running.
    console.tone(wrongKeyHertz, wrongKeyTicks);
    round.score -= wrongKeyPenalty;
    round.tries += 1;
    if (round.tries >= 3) {
      traceEnd(trace, flow::QuestionOutcome::revealed, hundredthsSince(console, startSeconds));
      return reveal(console, round, profile);
    }
  }
}

}  // namespace stavorix::quiz
