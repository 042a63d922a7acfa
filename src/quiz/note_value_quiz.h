// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "flow/flow.h"
#include "quiz/note_value_glyphs.h"
#include "quiz/quiz_profile.h"

namespace stavorix::quiz {

// One pass of the note-value quiz's question entry: counts the question, draws a picture at random and
// runs its timed answer; after the twentieth question, the results for the table `noteValue`.
flow::Next runNoteValueQuestion(flow::Context& ctx);

inline constexpr QuizProfile noteValueProfile{
    ".  Enter the time: ",
    'F',
    30,
    "YES!  THE ANSWER IS '",
    RevealForm::value,
    noteValueName,
    flow::HighScoreTable::noteValue,
    flow::ScreenId::NoteValueQuiz,
};

// A question's value and kind from two random numbers in [0, 1), in the order they are drawn.
struct NoteValueDraw {
  int value;  // 1 to 6
  GlyphKind kind;
};
NoteValueDraw drawNoteValue(float valueRandom, float kindRandom);

}  // namespace stavorix::quiz
