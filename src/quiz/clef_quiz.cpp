// SPDX-License-Identifier: GPL-3.0-or-later
#include "quiz/clef_quiz.h"

#include <algorithm>

#include "quiz/timed_question.h"

namespace stavorix::quiz {
namespace {

// Colours on a colour monitor; without one the whole question stays in the 7 on 0 the menu left.
constexpr int staffColour = 2;
constexpr int noteHeadColour = 4;
constexpr int promptColour = 3;

}  // namespace

flow::Next runClefQuestion(flow::Context& ctx, const StaffPicture& picture, const NoteTable& notes,
                           int noteHeadColumn, const QuizProfile& profile) {
  platform::Console& console = ctx.console;
  flow::QuizRound& round = ctx.state.round;
  const bool colour = ctx.state.colourMonitor;

  round.questionNumber += 1;
  if (round.questionNumber > questionsInRun(ctx, profile)) return {flow::ScreenId::Results, profile.table};

  console.clear();
  if (colour) console.setColour(staffColour, 0);
  for (std::string_view row : picture) console.printLine(row);

  // Every position has the same chance; the same note may come twice in a row.
  int n = std::clamp(static_cast<int>(console.random() * 19 + 1), 1, staffRows);
  // A practice run deals its notes instead.
  if (ctx.hooks != nullptr) {
    if (const auto dealt = ctx.hooks->dealPosition(profile.table, round.questionNumber == 1, console)) {
      n = std::clamp(*dealt + 1, 1, staffRows);
    }
  }
  const NotePosition& note = notes[static_cast<std::size_t>(n - 1)];
  round.answer = note.letter;
  round.noteRow = static_cast<float>(note.row);

  if (colour) console.setColour(noteHeadColour, 0);
  console.locate(note.row, noteHeadColumn);
  console.print("███");
  if (colour) console.setColour(promptColour, 0);
  printQuestionPrompt(console, round.questionNumber, profile);

  flow::QuestionTrace trace;
  const QuestionEnd end = runTimedQuestion(ctx, profile, ctx.hooks != nullptr ? &trace : nullptr);
  if (ctx.hooks != nullptr) ctx.hooks->questionEnded(profile.table, n - 1, trace);
  if (end == QuestionEnd::quit) return {flow::ScreenId::MainMenu};
  return {profile.entry};
}

flow::Next runTrebleQuestion(flow::Context& ctx) {
  return runClefQuestion(ctx, trebleStaffPicture, trebleNoteTable, trebleNoteHeadColumn, trebleProfile);
}

flow::Next runBassQuestion(flow::Context& ctx) {
  return runClefQuestion(ctx, bassStaffPicture, bassNoteTable, bassNoteHeadColumn, bassProfile);
}

}  // namespace stavorix::quiz
