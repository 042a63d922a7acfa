// SPDX-License-Identifier: GPL-3.0-or-later
// The terminal's set-up and end, and what the signals ask of it. Drawing, the keyboard and the last
// screen are in terminal_drawing.cpp, terminal_input.cpp and terminal_final_screen.cpp.

#include "host/terminal/host_terminal.h"

#include <fcntl.h>
#include <langinfo.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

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

// Text of the environment as the messages show it: a control character would be a command to the
// terminal.
std::string shown(const std::string& text) {
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    out += (byte < 32 || byte == 127) ? '?' : c;
  }
  return out;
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
      throwTerminalFailure("cannot drive this terminal: " + variable + "=" + shown(name) +
                           " is the character set " + shown(characterSet) + ", and the program needs UTF-8");
    }
  }
  if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr) (void)std::setlocale(LC_CTYPE, "en_US.UTF-8");
}

// A terminal of the xterm family: it takes the private modes below and their save and restore.
bool isXtermType() {
  const char* type = std::getenv("TERM");
  return type != nullptr && std::strncmp(type, "xterm", 5) == 0;
}

// Alt sends Escape before the key, as one key, rather than the key's character with the 8th bit set
// (an accented letter): metaSendsEscape and altSendsEscape, with the terminal's own setting saved
// first and restored at the end.
constexpr std::string_view altSendsEscapeOn = "\x1b[?1036;1039s\x1b[?1036;1039h";
constexpr std::string_view altSendsEscapeOff = "\x1b[?1036;1039r";
// Reports an earlier program may have left on, which would arrive as keys: bracketed paste and every
// kind of mouse report. Switched off, and left off. One sequence each, for terminals that take one
// mode at a time.
constexpr std::string_view reportsOff =
    "\x1b[?2004l\x1b[?1015l\x1b[?1006l\x1b[?1005l\x1b[?1003l\x1b[?1002l\x1b[?1000l\x1b[?9l";

std::string capability(const char* name) {
  const char* value = tigetstr(name);
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast,performance-no-int-to-ptr): curses' -1
  return value != nullptr && value != reinterpret_cast<const char*>(-1) ? std::string(value) : std::string();
}

// There must be a descriptor to spare: the terminal database is read next, and a lack of descriptors
// is to be reported as such, not as an unknown terminal or one curses cannot drive.
void checkSpareDescriptor() {
  const int spare = fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0);
  if (spare < 0) throwTerminalFailure("cannot start: " + errnoText(errno));
  close(spare);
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

// Keys one by one, unechoed, Enter as CR, the output as it is written (no LF to CR LF: curses moves
// the cursor itself), no tab expansion (curses moves the cursor with tabs). No XON/XOFF, so that
// Ctrl-S and Ctrl-Q are keys like any other and nothing stops the output; no quit character, so
// that Ctrl-\ is a key too. Ctrl-C and Ctrl-Z keep their signals. Then what is set in the terminal
// itself: Alt sends Escape, and no reports arrive as keys.
void NcursesTerminal::State::takeTerminal() {
  if (!modesTaken) modesTaken = tcgetattr(STDIN_FILENO, &foundModes) == 0;
  if (modesTaken) {
    termios modes = foundModes;
    modes.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL);
    modes.c_lflag |= ISIG | NOFLSH;
    modes.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | ISTRIP | IXON | IXOFF);
    modes.c_oflag &= ~static_cast<tcflag_t>(ONLCR | TABDLY);
    modes.c_cc[VMIN] = 1;
    modes.c_cc[VTIME] = 0;
    modes.c_cc[VQUIT] = _POSIX_VDISABLE;
    (void)tcsetattr(STDIN_FILENO, TCSANOW, &modes);
  }
  if (altSendsEscape) output->add(altSendsEscapeOn);
  output->add(reportsOff);
}

// Puts the terminal's own settings back after what is written so far, and its modes once that is
// written, or given up on at an end signal. TCSANOW: a wait for the output to drain would never end
// on a terminal that stopped reading.
void NcursesTerminal::State::giveTerminalBack() {
  if (altSendsEscape) output->add(altSendsEscapeOff);
  (void)output->finish();
  if (modesTaken) (void)tcsetattr(STDIN_FILENO, TCSANOW, &foundModes);
}

// Ctrl-Z: the terminal goes back to the shell as it was, the program stops, and on `fg` it takes the
// terminal again and draws everything anew (the window may have changed meanwhile). The time stopped
// is not counted on the shown clock.
void NcursesTerminal::State::suspend() {
  shownClock.setHidden(true);
  leaveScreen();
  endwin();
  giveTerminalBack();
  if (const int signal = pendingEndSignal(); signal != 0) throw ProgramInterrupted{signal};
  stopUntilContinued();
  takeTerminal();
  takeSize();
  redrawAll();
}

NcursesTerminal::NcursesTerminal() : state_(std::make_unique<State>()) {
  State& s = *state_;
  if (isatty(STDIN_FILENO) == 0 || isatty(STDOUT_FILENO) == 0) {
    throwTerminalFailure("standard input and output must be a terminal");
  }
  chooseLocale();
  s.output = std::make_unique<TerminalOutput>();
  checkTerminalNamed();
  // Before curses starts, so that it leaves these signals to us.
  signals_ = std::make_unique<TerminalSignals>();
  waitForForeground();
  // Curses writes into the pipe of `output` and so leaves the terminal's modes to us: takeTerminal.
  // It reads the terminal database once, here; checkTerminalType asks what it read.
  checkSpareDescriptor();
  errno = 0;
  s.screen = newterm(nullptr, s.output->cursesFile(), stdin);
  const int error = errno;
  try {
    if (s.screen == nullptr && (error == EMFILE || error == ENFILE || error == ENOMEM)) {
      throwTerminalFailure("cannot start: " + errnoText(error));
    }
    checkTerminalType(s.screen);
  } catch (...) {
    signals_.reset();
    throw;
  }
  set_term(s.screen);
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
  s.altSendsEscape = isXtermType();
  s.takeTerminal();
  if (s.modesTaken) {
    setCrashRestore(STDIN_FILENO, s.foundModes, s.output->terminalDescriptor(), !s.output->ownDescriptor(),
                    capability("sgr0") + capability("cnorm") + capability("rmcup") +
                        std::string(s.altSendsEscape ? altSendsEscapeOff : std::string_view()));
  }
  s.startKeyboard();
  s.setUpColours();
  s.setCursor(false);
  s.takeSize();
  s.redrawAll();
}

NcursesTerminal::~NcursesTerminal() {
  State& s = *state_;
  s.leaveScreen();
  endwin();
  s.printFinalScreen();
  s.giveTerminalBack();
  clearCrashRestore();
  signals_.reset();
  delscreen(s.screen);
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
  State& s = *state_;
  if (s.screen == nullptr) return;
  beep();
  s.output->send();
}

}  // namespace stavorix::platform
