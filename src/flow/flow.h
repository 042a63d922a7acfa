// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The chain of screens. A screen draws, waits, and returns the next screen to run; one loop runs them,
// so no screen calls another and the stack stays flat.

#include <cstddef>

#include "flow/program_state.h"
#include "platform/console.h"

namespace stavorix::flow {

// The three score tables, one per quiz. The score layer keeps their files; the flow needs only to name
// one, so that a quiz can hand its results on.
enum class HighScoreTable { treble, bass, noteValue };

enum class ScreenId {
  Startup,  // fresh state, then the title screen; also every restart
  Title,
  ProbeTables,
  MainMenu,
  TrebleQuiz,  // one question entry of the quiz; it returns itself for the next question
  BassQuiz,
  NoteValueQuiz,
  TrebleDisplay,
  BassDisplay,
  NoteValueDisplay,
  HighScores,
  ClearMenu,
  TimeLimit,
  Printout,
  Results,  // with the table of the quiz that ended
  Quit,
  End,  // not a screen: the loop stops here
};

// The screens are the ids before End; the program's table of screens has one entry for each.
inline constexpr std::size_t screenCount = static_cast<std::size_t>(ScreenId::End);

struct Next {
  ScreenId id = ScreenId::Startup;
  HighScoreTable table = HighScoreTable::treble;
};

class QuizHooks;  // flow/quiz_hooks.h

// What every screen works with: the console and the program state; the quizzes' hooks when the
// command line asked for a practice run or an answer log, which last across restarts.
struct Context {
  platform::Console& console;
  ProgramState state;
  QuizHooks* hooks = nullptr;
};

}  // namespace stavorix::flow
