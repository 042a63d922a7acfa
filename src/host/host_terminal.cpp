// The terminal's set-up and end, and what the signals ask of it. Drawing, the keyboard and the last
// screen are in terminal_drawing.cpp, terminal_input.cpp and terminal_final_screen.cpp.

#include "host/host_terminal.h"

#include <langinfo.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstring>

#include "host/terminal_signals.h"
#include "host/terminal_state.h"
#include "host/terminal_type.h"
#include "platform/failure.h"

namespace stavorix::platform {
namespace {

// The terminal runs in a UTF-8 locale whatever the environment says, so that every glyph can be drawn.
// Only the character type is taken from the environment: numbers are written the same everywhere. A
// locale that cannot be set leaves the one before, which the next line looks at.
void chooseLocale() {
  (void)std::setlocale(LC_CTYPE, "");
  if (std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0) return;
  if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr) (void)std::setlocale(LC_CTYPE, "en_US.UTF-8");
}

}  // namespace

void throwTerminalFailure(const std::string& detail) {
  throw PlatformError(FailureCode::terminalFailure, FailurePlace::terminal, detail);
}

void NcursesTerminal::State::serviceEvents() {
  drainWakes();
  if (const int signal = pendingEndSignal(); signal != 0) throw ProgramInterrupted{signal};
  if (takeSuspendRequest()) suspend();
  if (takeRedrawRequest()) {
    takeSize();
    redrawAll();
  }
}

// Ctrl-Z: the terminal goes back to the shell as it was, the program stops, and on `fg` it takes the
// terminal again and draws everything anew (the window may have changed meanwhile). The time stopped
// is not counted on the shown clock.
void NcursesTerminal::State::suspend() {
  shownClock.setHidden(true);
  endwin();
  (void)std::fflush(stdout);  // the program stops next, whether or not this could be written
  stopUntilContinued();
  takeSize();
  redrawAll();
}

NcursesTerminal::NcursesTerminal() : state_(std::make_unique<State>()) {
  if (isatty(STDIN_FILENO) == 0 || isatty(STDOUT_FILENO) == 0) {
    throwTerminalFailure("standard input and output must be a terminal");
  }
  chooseLocale();
  checkTerminalType();
  // Before curses starts, so that it leaves these signals to us.
  signals_ = std::make_unique<TerminalSignals>();
  waitForForeground();
  state_->screen = newterm(nullptr, stdout, stdin);
  if (state_->screen == nullptr) {
    signals_.reset();
    throwTerminalFailure("cannot drive this terminal (is TERM set?)");
  }
  set_term(state_->screen);
  cbreak();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  // The keyboard's bytes are read and decoded by terminal_input.cpp, not by curses; curses only
  // draws, without looking for typed-ahead keys in the middle of it.
  keypad(stdscr, FALSE);
  meta(stdscr, TRUE);
  typeahead(-1);
  leaveok(stdscr, FALSE);
  state_->startKeyboard();
  state_->setUpColours();
  state_->setCursor(false);
  state_->takeSize();
  state_->redrawAll();
}

NcursesTerminal::~NcursesTerminal() {
  endwin();
  state_->printFinalScreen();
  signals_.reset();
  delscreen(state_->screen);
}

// Draws only when the program has changed the screen or moved its cursor since the last time.
void NcursesTerminal::show(const Screen& screen) {
  State& s = *state_;
  s.serviceEvents();
  if (&screen == s.lastShown && screen.generation() == s.lastGeneration &&
      screen.cursorRow() == s.lastCursorRow && screen.cursorColumn() == s.lastCursorColumn &&
      screen.cursorVisible() == s.lastCursorVisible) {
    return;
  }
  // The rows' generations say what changed only within one screen.
  if (&screen != s.lastShown) s.drawnValid = false;
  s.lastShown = &screen;
  s.lastGeneration = screen.generation();
  s.lastCursorRow = screen.cursorRow();
  s.lastCursorColumn = screen.cursorColumn();
  s.lastCursorVisible = screen.cursorVisible();
  s.model = screen;
  s.render();
}

double NcursesTerminal::shownSeconds() const { return state_->shownClock.seconds(); }

void NcursesTerminal::bell() {
  if (state_->screen != nullptr) beep();
}

}  // namespace stavorix::platform
