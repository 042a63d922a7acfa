#pragma once
// The constants in which the three quizzes differ; the timed answer itself is one engine for all.

#include <string_view>

#include "flow/flow.h"

namespace stavorix::quiz {

// How the answer is shown when the time runs out or the third wrong key is pressed.
enum class RevealForm {
  note,   // the letter beside the note head (column 65 of `noteRow`), "PRESS ENTER" on row 21
  value,  // the value's name on row 21, followed by ".  PRESS ENTER"
};

struct QuizProfile {
  std::string_view promptText;    // printed on row 21 right after the question number
  char quitKey;                   // abandons the run for the main menu
  int feedbackColumn;             // row 21: where the feedback and the reveal's texts begin
  std::string_view feedbackText;  // followed by the answer and "'.  PRESS ENTER."
  RevealForm reveal;
  flow::HighScoreTable table;  // the results after question 20 go to this table
  flow::ScreenId entry;        // the quiz's question entry, run again for each next question
};

inline constexpr QuizProfile trebleProfile{
    ". Name the note (or Q to quit): ",
    'Q',
    40,
    "YES!  THE NOTE IS '",
    RevealForm::note,
    flow::HighScoreTable::treble,
    flow::ScreenId::TrebleQuiz,
};

inline constexpr QuizProfile bassProfile{
    ". Name the note (or Q to quit): ",
    'Q',
    40,
    "YES!  THE NOTE IS '",
    RevealForm::note,
    flow::HighScoreTable::bass,
    flow::ScreenId::BassQuiz,
};

inline constexpr QuizProfile noteValueProfile{
    ".  Enter the time: ",
    'F',
    30,
    "YES!  THE ANSWER IS '",
    RevealForm::value,
    flow::HighScoreTable::noteValue,
    flow::ScreenId::NoteValueQuiz,
};

// A run has this many questions; the question entry that counts one more goes to the results.
inline constexpr float questionsPerRun = 20;

}  // namespace stavorix::quiz
