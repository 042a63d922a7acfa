// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "flow/flow.h"
#include "quiz/clef_staves.h"
#include "quiz/quiz_profile.h"

namespace stavorix::quiz {

// One pass of the treble or bass quiz's question entry: the next question, or the results after the
// twentieth.
flow::Next runTrebleQuestion(flow::Context& ctx);
flow::Next runBassQuestion(flow::Context& ctx);

// The question entry both clefs share. Counts the question; after the twentieth it gives the results
// of the profile's table. Otherwise it draws the staff, one note head at a random position, the prompt,
// and runs the timed answer: then the profile's entry again for the next question, or the main menu
// when the quit key was pressed.
flow::Next runClefQuestion(flow::Context& ctx, const StaffPicture& picture, const NoteTable& notes,
                           int noteHeadColumn, const QuizProfile& profile);

// Where the note heads stand: the middle three columns of each clef's ledger-line segments.
inline constexpr int trebleNoteHeadColumn = 48;
inline constexpr int bassNoteHeadColumn = 50;

}  // namespace stavorix::quiz
