// SPDX-License-Identifier: GPL-3.0-or-later
// The terminal's set-up and end, and what the signals ask of it. The modes are in terminal_modes.cpp,
// drawing, the keyboard and the last screen in terminal_drawing.cpp, terminal_input.cpp and
// terminal_final_screen.cpp.

#include "host/terminal/host_terminal.h"

#include <fcntl.h>
#include <langinfo.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>

#include "host/terminal/terminal_database.h"
#include "host/terminal/terminal_state.h"
#include "host/terminal/terminal_type.h"
#include "host/terminal_signals.h"
#include "platform/failure.h"

namespace stavorix::platform {
namespace {

// The name of the character set a locale name gives ("ISO-8859-1" of "en_US.ISO-8859-1@euro"), or
// empty when it gives none.
std::string characterSetOfName(const std::string& name) {
  const auto dot = name.find('.');
  if (dot == std::string::npos) return {};
  return name.substr(dot + 1, name.find('@', dot) - dot - 1);
}

bool isUtf8(const std::string& characterSet) {
  std::string plain;
  for (const char c : characterSet) {
    if (c != '-' && c != '_') plain += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return plain == "utf8";
}

// The program draws in UTF-8. With no locale chosen, or the C or POSIX one (cron, a bare login), which
// say nothing of the terminal, it takes a UTF-8 locale itself. A locale that names
// another character set means a terminal set for that one, on which the glyphs would come out as
// garbage: the program says so and does not start. Only the character type is taken from the
// environment: numbers are written the same everywhere. A UTF-8 locale that cannot be set leaves
// the one before, which the next line looks at.
void chooseLocale() {
  const char* taken = std::setlocale(LC_CTYPE, "");
  if (std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0) return;
  // The variable that chooses the character type, as setlocale looks at them.
  std::string variable;
  std::string name;
  for (const char* candidate : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(candidate);
    if (value != nullptr && *value != '\0') {
      variable = candidate;
      name = value;
      break;
    }
  }
  if (!name.empty() && name != "C" && name != "POSIX") {
    // A locale not installed here still says, by its name, what the terminal is set for.
    const std::string characterSet = taken != nullptr ? nl_langinfo(CODESET) : characterSetOfName(name);
    if (!characterSet.empty() && !isUtf8(characterSet)) {
      throwTerminalFailure("cannot drive this terminal: " + variable + "=" + shownText(name) +
                           " is the character set " + shownText(characterSet) +
                           ", and the program needs UTF-8");
    }
  }
  if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr) (void)std::setlocale(LC_CTYPE, "en_US.UTF-8");
}

// The terminal needs descriptors of its own: one to write to it, two for the signals' wake pipe and
// one to read the terminal database with. They are looked for before any is taken, so that a lack of
// them is reported as such (not as an unknown terminal) with none of them held.
constexpr int descriptorsNeeded = 4;

void checkSpareDescriptors() {
  int spare[descriptorsNeeded];
  int taken = 0;
  int error = 0;
  for (; taken < descriptorsNeeded; ++taken) {
    spare[taken] = fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0);
    if (spare[taken] < 0) {
      error = errno;
      break;
    }
  }
  for (int i = 0; i < taken; ++i) close(spare[i]);
  if (taken < descriptorsNeeded) throwTerminalFailure("cannot start: " + errnoText(error));
}

}  // namespace

void throwTerminalFailure(const std::string& detail) {
  throw PlatformError(FailureCode::terminalFailure, FailurePlace::terminal, detail);
}

void HostTerminal::State::serviceEvents() {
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
void HostTerminal::State::suspend() {
  shownClock.setHidden(true);
  leaveScreen();
  giveTerminalBack(false);
  if (const int signal = pendingEndSignal(); signal != 0) throw ProgramInterrupted{signal};
  stopUntilContinued();
  takeTerminal();
  takeSize();
  redrawAll();
}

HostTerminal::HostTerminal() : state_(std::make_unique<State>()) {
  State& s = *state_;
  if (isatty(STDIN_FILENO) == 0 || isatty(STDOUT_FILENO) == 0) {
    throwTerminalFailure("standard input and output must be a terminal");
  }
  chooseLocale();
  checkTerminalNamed();
  checkSpareDescriptors();
  s.output = std::make_unique<TerminalOutput>();
  signals_ = std::make_unique<TerminalSignals>();
  waitForForeground();
  // The terminal database is read once, here; nothing is sent before it has said that the terminal
  // can show the screens.
  try {
    loadTerminalType();
  } catch (...) {
    signals_.reset();
    throw;
  }
  s.prepareModes();
  s.takeTerminal();
  if (s.modesTaken) {
    setCrashRestore(STDIN_FILENO, s.foundModes, s.output->terminalDescriptor(), !s.output->ownDescriptor(),
                    s.endModes);
  }
  s.startKeyboard();
  s.setUpColours();
  s.takeSize();
  s.redrawAll();
}

HostTerminal::~HostTerminal() {
  State& s = *state_;
  s.leaveScreen();
  s.giveTerminalBack(true);
  clearCrashRestore();
  signals_.reset();
  forgetDescription();
}

// Draws only when the program has changed the screen or moved its cursor since the last time.
void HostTerminal::show(const Screen& screen) {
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

double HostTerminal::shownSeconds() const { return state_->shownClock.seconds(); }

void HostTerminal::bell() { state_->ringBell(); }

}  // namespace stavorix::platform
