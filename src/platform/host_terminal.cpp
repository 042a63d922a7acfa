/*
 * Holds the terminal in curses mode for the object's lifetime and reads keys one at a time.
 */
#include "platform/host_terminal.h"

#include <curses.h>
#include <unistd.h>

#include "platform/failure.h"

namespace stavorix::platform {

struct NcursesTerminal::State {};

NcursesTerminal::NcursesTerminal() : state_(std::make_unique<State>()) {
  // Checked before initscr(): a constructor that throws runs no destructor, so endwin() would not
  // follow.
  if (isatty(STDIN_FILENO) == 0 || isatty(STDOUT_FILENO) == 0) {
    throw PlatformError(FailureCode::terminalFailure, FailurePlace::terminal,
                        "standard input and output must be a terminal");
  }
  initscr();
  cbreak();
  noecho();
  keypad(stdscr, TRUE);
}

NcursesTerminal::~NcursesTerminal() { endwin(); }

void NcursesTerminal::show(const Screen& screen) {
  (void)screen;
  refresh();
}

std::optional<Key> NcursesTerminal::nextKey(std::optional<double> timeoutSeconds) {
  // Curses counts in milliseconds: 0.25 s becomes 250, under 1 ms becomes 0 (no wait), and -1
  // blocks.
  timeout(timeoutSeconds ? static_cast<int>(*timeoutSeconds * 1000.0) : -1);
  const int ch = getch();
  if (ch == ERR) return std::nullopt;
  return Key::character(static_cast<std::uint8_t>(ch));
}

void NcursesTerminal::bell() { beep(); }

}  // namespace stavorix::platform
