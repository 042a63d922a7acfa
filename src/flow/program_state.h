// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What lasts while the program runs. Nothing of it is saved; a restart starts it afresh.

#include <string>

namespace stavorix::flow {

// The quiz run in progress. Its numbers are single precision, like every number of the program.
struct QuizRound {
  float questionNumber = 0;  // the question on the screen, 1 to 20; 21 ends the run
  float rank = 0;            // the place in the score table the run won; 0 for none
  float score = 0;           // the running score; no bounds
  float startTime = 0;       // when the question's time began: hundredths on the console's shownClock()
  float tries = 0;           // wrong keys on the current question, 0 to 3
  std::string answer;        // the expected answer: one capital letter
  float noteRow = 0;         // clef quizzes: the screen row of the drawn note, 1 to 19
};

// The title screen's animation.
struct TitleState {
  int titleColour = 0;       // the colour last used; advanced before each drawing step of a pass
  bool scalePlayed = false;  // the rising scale has sounded since the last start or restart
};

struct ProgramState {
  bool colourMonitor = false;  // chosen on the title screen
  float timeLimit = 1000;      // hundredths of a second allowed for each answer
  QuizRound round;
  TitleState title;
};

}  // namespace stavorix::flow
