// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/terminal/terminal_type.h"

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/failure.h"

// Last: the terminal database's header names its capabilities as macros.
#include <curses.h>
#include <term.h>

namespace stavorix::platform {
namespace {

// TERM as the messages show it; a control character in it would be a command to the terminal.
std::string shownTerminalType(const char* type) {
  std::string shown = "TERM=";
  for (const char* c = type; *c != '\0'; ++c) {
    const auto byte = static_cast<unsigned char>(*c);
    shown += (byte < 32 || byte == 127) ? '?' : *c;
  }
  return shown;
}

[[noreturn]] void refuse(const std::string& why) {
  throw PlatformError(FailureCode::terminalFailure, FailurePlace::terminal,
                      "cannot drive this terminal: " + why);
}

// tigetstr's answer names a capability the terminal has (-1: the name is no string capability).
bool capabilityPresent(const char* value) {
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast,performance-no-int-to-ptr): curses' -1
  return value != nullptr && value != reinterpret_cast<char*>(-1);
}

}  // namespace

void checkTerminalNamed() {
  const char* type = std::getenv("TERM");
  if (type == nullptr || *type == '\0') refuse("TERM is not set");
}

// Only a terminal that can place the cursor can show the screens: on a dumb terminal or a hardcopy
// one they would run together in one line. Curses has read the terminal database when it started,
// and what it read is asked here; curses sends nothing until the first screen, so a terminal refused
// is left as it was once its modes are put back. Only when curses could not start is the database
// read again, to say why.
void checkTerminalType(SCREEN* screen) {
  const char* type = std::getenv("TERM");
  if (type == nullptr || *type == '\0') refuse("TERM is not set");
  const std::string shown = shownTerminalType(type);
  if (screen != nullptr) {
    if (capabilityPresent(tigetstr("cup"))) return;
    // Without cursor addressing there is no alternate screen either: curses holds nothing to send,
    // and ending its screen sends nothing.
    (void)reset_shell_mode();
    delscreen(screen);
    if (cur_term != nullptr) del_curterm(cur_term);
    refuse(shown + " cannot place the cursor");
  }
  // Curses keeps the description it read, or began to read, for a terminal it would not start.
  if (cur_term != nullptr) del_curterm(cur_term);
  int found = 0;
  const bool known = setupterm(type, STDOUT_FILENO, &found) == OK;
  const bool placesCursor = known && capabilityPresent(tigetstr("cup"));
  if (cur_term != nullptr) del_curterm(cur_term);
  if (!known) refuse(shown + (found == 1 ? " is a hardcopy terminal" : " is not a known terminal type"));
  if (!placesCursor) refuse(shown + " cannot place the cursor");
  refuse(shown);
}

}  // namespace stavorix::platform
