#include "quiz/note_value_quiz.h"

#include <cmath>

#include "quiz/quiz_profile.h"
#include "quiz/timed_question.h"

namespace stavorix::quiz {

NoteValueDraw drawNoteValue(float valueRandom, float kindRandom) {
  // Whole parts taken in single precision, like every number of the program.
  return {static_cast<int>(std::floor(valueRandom * 6 + 1)),
          static_cast<int>(std::floor(kindRandom * 3 + 1))};
}

flow::Next runNoteValueQuestion(flow::Context& ctx) {
  platform::Console& console = ctx.console;
  flow::QuizRound& round = ctx.state.round;

  console.clear();
  round.tries = 0;
  round.questionNumber += 1;
  if (round.questionNumber == questionsPerRun + 1) return {flow::ScreenId::Results, noteValueProfile.table};

  console.clear();
  // Glyph, legend, prompt and the answer's feedback all show in this colour.
  if (ctx.state.colourMonitor) console.setColour(2, 0);

  // A fresh seed for every question; the value is drawn before the kind.
  console.reseed(console.clock());
  const float valueRandom = console.random();
  const float kindRandom = console.random();
  const NoteValueDraw draw = drawNoteValue(valueRandom, kindRandom);

  const NoteValueGlyph glyph = noteValueGlyph(draw.kind, draw.value);
  for (int i = 0; i < glyphHeight; ++i) {
    console.locate(i + 6, 5);
    console.print(glyph[static_cast<std::size_t>(i)]);
  }
  console.locate(22, 7);
  console.print("(T-32 S-16 E-8 Q-quarter H-HALF W-WHOLE F-Finished)");
  printQuestionPrompt(console, round.questionNumber, noteValueProfile);

  // A rest expects the letter of the note of its value.
  round.answer = noteValueAnswer(draw.value);
  switch (runTimedQuestion(ctx, noteValueProfile)) {
    case QuestionEnd::next: return {flow::ScreenId::NoteValueQuiz};
    case QuestionEnd::quit: break;
  }
  return {flow::ScreenId::MainMenu};
}

}  // namespace stavorix::quiz
