// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The constants in which the three quizzes differ; the timed answer itself is one engine for all. The
// clef quizzes' profiles are here, the note-value quiz's beside its question entry, with the names
// its reveal shows.

#include <string_view>

#include "flow/flow.h"

namespace stavorix::quiz {

// How the answer is shown when the time runs out or the third wrong key is pressed.
enum class RevealForm {
  note,   // the letter beside the note head (column 65 of `noteRow`), "PRESS ENTER" on row 21
  value,  // the profile's `revealName` of the answer on row 21, followed by ".  PRESS ENTER"
};

// The name the value form of the reveal shows for an answer letter.
using RevealName = std::string_view (*)(std::string_view answer);

struct QuizProfile {
  std::string_view promptText;    // printed on row 21 right after the question number
  char quitKey;                   // abandons the run for the main menu
  int feedbackColumn;             // row 21: where the feedback and the reveal's texts begin
  std::string_view feedbackText;  // followed by the answer and "'.  PRESS ENTER."
  RevealForm reveal;
  RevealName revealName;       // the value form only
  flow::HighScoreTable table;  // the results after question 20 go to this table
  flow::ScreenId entry;        // the quiz's question entry, run again for each next question
};

inline constexpr QuizProfile trebleProfile{
    ". Name the note (or Q to quit): ",
    'Q',
    40,
    "YES!  THE NOTE IS '",
    RevealForm::note,
    nullptr,
    flow::HighScoreTable::treble,
    flow::ScreenId::TrebleQuiz,
};

inline constexpr QuizProfile bassProfile{
    ". Name the note (or Q to quit): ",
    'Q',
    40,
    "YES!  THE NOTE IS '",
    RevealForm::note,
    nullptr,
    flow::HighScoreTable::bass,
    flow::ScreenId::BassQuiz,
};

// A run has this many questions; the question entry that counts one more goes to the results.
inline constexpr float questionsPerRun = 20;

}  // namespace stavorix::quiz
