#include "host/terminal_type.h"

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

}  // namespace

// Only a terminal that can place the cursor can show the screens: on a dumb terminal or a hardcopy
// one they would run together in one line. The terminal database is asked before anything reaches
// the terminal, so that a terminal refused is left as it was.
void checkTerminalType() {
  const char* type = std::getenv("TERM");
  if (type == nullptr || *type == '\0') refuse("TERM is not set");
  int found = 0;
  const bool known = setupterm(type, STDOUT_FILENO, &found) == OK;
  const char* cursorAddress = known ? tigetstr("cup") : nullptr;
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast,performance-no-int-to-ptr): curses' -1
  const bool placesCursor = cursorAddress != nullptr && cursorAddress != reinterpret_cast<char*>(-1);
  if (cur_term != nullptr) del_curterm(cur_term);
  if (!known) {
    refuse(shownTerminalType(type) +
           (found == 1 ? " is a hardcopy terminal" : " is not a known terminal type"));
  }
  if (!placesCursor) {
    refuse(shownTerminalType(type) + " cannot place the cursor");
  }
}

}  // namespace stavorix::platform
