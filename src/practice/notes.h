// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The names the answer log and the report give to the quizzes and to their positions: scientific
// pitch names for the clef quizzes' notes (middle C is C4), value and kind for the note-value
// pictures.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "flow/flow.h"

namespace stavorix::practice {

using flow::HighScoreTable;

// The three quizzes in the order the report lists them.
inline constexpr HighScoreTable allQuizzes[] = {HighScoreTable::treble, HighScoreTable::bass,
                                                HighScoreTable::noteValue};

// The place of a quiz in what is kept per quiz: its number in HighScoreTable, whose order allQuizzes
// follows.
inline std::size_t indexOf(HighScoreTable quiz) { return static_cast<std::size_t>(quiz); }

// "treble", "bass", "values".
std::string_view quizName(HighScoreTable quiz);
std::optional<HighScoreTable> quizNamed(std::string_view name);

// 19 notes per clef, from the lowest up; 18 pictures of note values, (kind - 1) * 6 + value - 1.
int positionCount(HighScoreTable quiz);

// "F3" .. "C6" (treble), "A1" .. "E4" (bass), "32nd-up" .. "whole-rest" (values).
std::string positionName(HighScoreTable quiz, int position);
std::optional<int> positionNamed(HighScoreTable quiz, std::string_view name);

// The letter that answers the position: A to G, or T S E Q H W.
char answerLetter(HighScoreTable quiz, int position);

// The screen row of a clef quiz's position, 1 to 19.
int positionRow(HighScoreTable quiz, int position);

// The notes a practice run of the clef quizzes asks, from `--notes`: per clef the positions
// listed, none meaning all of them.
struct NoteChoice {
  std::vector<int> treble;
  std::vector<int> bass;
  const std::vector<int>& of(HighScoreTable quiz) const {
    return quiz == HighScoreTable::bass ? bass : treble;
  }
};

// A comma-separated list of pitches ("C4,G4,F5") and the named sets "lines" (the five staff lines),
// "spaces" (the four spaces and the one above and below the staff) and "ledger" (the notes on and
// between the ledger lines), in any case. Returns the first item that is no pitch of either clef in
// `refused`.
struct NoteListReading {
  NoteChoice choice;
  std::string refused;  // empty when the list was read
};
NoteListReading readNoteList(std::string_view list);

}  // namespace stavorix::practice
