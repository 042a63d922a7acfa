// SPDX-License-Identifier: GPL-3.0-or-later
#include "quiz/note_value_quiz.h"

#include <cmath>
#include <string>

#include "quiz/timed_question.h"

namespace stavorix::quiz {
namespace {

// Row 22: every value's letter and name, then the quit key:
// "(T-32 S-16 E-8 Q-quarter H-HALF W-WHOLE F-Finished)".
std::string legend() {
  std::string text = "(";
  for (const NoteValueNames& names : noteValueNames) {
    text += names.legendName;
    text += ' ';
  }
  text += noteValueProfile.quitKey;
  text += "-Finished)";
  return text;
}

}  // namespace

NoteValueDraw drawNoteValue(float valueRandom, float kindRandom) {
  // Whole parts taken in single precision, like every number of the program.
  return {static_cast<int>(std::floor(valueRandom * 6 + 1)),
          glyphKindOf(static_cast<int>(std::floor(kindRandom * 3 + 1)))};
}

flow::Next runNoteValueQuestion(flow::Context& ctx) {
  platform::Console& console = ctx.console;
  flow::QuizRound& round = ctx.state.round;
  const QuizProfile& profile = noteValueProfile;

  // The one step the clef quizzes do not have, and why the two entries are not one: this quiz clears
  // the screen and `tries` before it counts, so the pass that goes to the results leaves a blank
  // screen, where a clef quiz leaves its last question for the results screen to clear. Drawing clears
  // again below, and the timed answer zeroes `tries` itself.
  console.clear();
  round.tries = 0;

  round.questionNumber += 1;
  if (round.questionNumber > questionsInRun(ctx, profile)) return {flow::ScreenId::Results, profile.table};

  console.clear();
  // Glyph, legend, prompt and the answer's feedback all show in this colour.
  if (ctx.state.colourMonitor) console.setColour(2, 0);

  // A fresh seed for every question; the value is drawn before the kind.
  console.reseed(console.clock());
  const float valueRandom = console.random();
  const float kindRandom = console.random();
  NoteValueDraw draw = drawNoteValue(valueRandom, kindRandom);
  // A practice run deals its pictures instead.
  if (ctx.hooks != nullptr) {
    if (const auto dealt = ctx.hooks->dealPosition(profile.table, round.questionNumber == 1, console)) {
      draw = {*dealt % noteValueCount + 1, glyphKindOf(*dealt / noteValueCount + 1)};
    }
  }

  const NoteValueGlyph glyph = noteValueGlyph(draw.kind, draw.value);
  for (int i = 0; i < glyphHeight; ++i) {
    console.locate(i + 6, 5);
    console.print(glyph[static_cast<std::size_t>(i)]);
  }
  console.locate(22, 7);
  console.print(legend());
  printQuestionPrompt(console, round.questionNumber, profile);

  // A rest expects the letter of the note of its value.
  round.answer = noteValueAnswer(draw.value);
  flow::QuestionTrace trace;
  const QuestionEnd end = runTimedQuestion(ctx, profile, ctx.hooks != nullptr ? &trace : nullptr);
  if (ctx.hooks != nullptr) {
    ctx.hooks->questionEnded(profile.table, static_cast<int>(draw.kind) * noteValueCount + draw.value - 1,
                             trace);
  }
  if (end == QuestionEnd::quit) return {flow::ScreenId::MainMenu};
  return {profile.entry};
}

}  // namespace stavorix::quiz
