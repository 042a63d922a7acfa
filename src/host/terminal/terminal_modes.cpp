// SPDX-License-Identifier: GPL-3.0-or-later
// The modes of the terminal while the program runs: those of the terminal driver (termios), and those
// set in the terminal itself with its description's strings and a few private modes. Each one the
// program sets is listed once, with what puts it back, so that the end, a stop and a crash put back
// the same list.

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "host/terminal/terminal_database.h"
#include "host/terminal/terminal_state.h"

namespace stavorix::platform {
namespace {

// A terminal of the xterm family: it takes the private modes below and their save and restore.
bool isXtermType() {
  const char* type = std::getenv("TERM");
  return type != nullptr && std::strncmp(type, "xterm", 5) == 0;
}

// Something the program sets in the terminal, and what puts it back.
struct ModeChange {
  std::string set;
  std::string back;
};

// Alt sends Escape before the key, as one key, rather than the key's character with the 8th bit set
// (an accented letter): metaSendsEscape and altSendsEscape, with the terminal's own setting saved
// first and restored at the end.
constexpr std::string_view altSendsEscapeOn = "\x1b[?1036;1039s\x1b[?1036;1039h";
constexpr std::string_view altSendsEscapeBack = "\x1b[?1036;1039r";
// Reports an earlier program may have left on, which would arrive as keys: bracketed paste and every
// kind of mouse report. Switched off, and left off. One sequence each, for terminals that take one
// mode at a time.
constexpr std::string_view reportsOff =
    "\x1b[?2004l\x1b[?1015l\x1b[?1006l\x1b[?1005l\x1b[?1003l\x1b[?1002l\x1b[?1000l\x1b[?9l";
// The mouse is the program's while it runs: the buttons and the wheel are reported (in the SGR form),
// and the key decoder reads every report whole as no key. Left to the terminal, the wheel on its
// alternate screen turns into arrow keys on many (alacritty, kitty, st), each an answer in a
// question; switching that off (alternate scroll, 1007) is honoured by only some of them, and a
// terminal that sends something else for the wheel (st's Ctrl-Y and Ctrl-E) sends reports instead
// only once the mouse is taken. Released at the end and before a stop.
constexpr std::string_view mouseTaken = "\x1b[?1006h\x1b[?1000h";
constexpr std::string_view mouseReleased = "\x1b[?1000l\x1b[?1006l";

}  // namespace

// In the order they are set; they are put back in the opposite order, after the plain look.
void HostTerminal::State::prepareModes() {
  altSendsEscape = isXtermType();
  hideCursor = capability("civis");
  showCursor = capability("cnorm");
  bell = capability("bel");
  if (bell.empty()) bell = capability("flash");
  const std::string enterAlternate = capability("smcup");
  alternateScreen = !enterAlternate.empty();
  const ModeChange changes[] = {
      {enterAlternate, capability("rmcup")},
      {capability("smkx"), capability("rmkx")},
      {hideCursor, showCursor},
      {std::string(reportsOff), {}},
      {std::string(mouseTaken), std::string(mouseReleased)},
      {std::string(altSendsEscape ? altSendsEscapeOn : ""),
       std::string(altSendsEscape ? altSendsEscapeBack : "")},
  };
  startModes.clear();
  endModes = capability("sgr0");
  for (const ModeChange& change : changes) startModes += change.set;
  for (auto change = std::rbegin(changes); change != std::rend(changes); ++change) endModes += change->back;
}

// Keys one by one, unechoed, Enter as CR, the output as it is written (no LF to CR LF, no tab
// expansion: the painter moves the cursor itself). No XON/XOFF, so that Ctrl-S and Ctrl-Q are keys
// like any other and nothing stops the output; no quit character, so that Ctrl-\ is a key too.
// Ctrl-C and Ctrl-Z keep their signals. Then what is set in the terminal itself; the cursor is hidden
// by it.
void HostTerminal::State::takeTerminal() {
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
  output->add(startModes);
  cursorShown = 0;
}

// Puts the terminal's own settings back after what is written so far (at the end, with the last screen
// on the normal screen after them), and its modes once that is written, or given up on at an end
// signal. TCSANOW: a wait for the output to drain would never end on a terminal that stopped reading.
void HostTerminal::State::giveTerminalBack(bool atEnd) {
  output->add(endModes);
  if (atEnd) printFinalScreen();
  (void)output->finish();
  if (modesTaken) (void)tcsetattr(STDIN_FILENO, TCSANOW, &foundModes);
}

}  // namespace stavorix::platform
