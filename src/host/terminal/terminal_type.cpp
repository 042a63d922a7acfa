// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/terminal/terminal_type.h"

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "host/terminal/terminal_database.h"
#include "platform/failure.h"

namespace stavorix::platform {
namespace {

[[noreturn]] void refuse(const std::string& why) {
  throw PlatformError(FailureCode::terminalFailure, FailurePlace::terminal,
                      "cannot drive this terminal: " + why);
}

}  // namespace

std::string shownText(std::string_view text) {
  std::string shown;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    shown += (byte < 32 || byte == 127) ? '?' : c;
  }
  return shown;
}

void checkTerminalNamed() {
  const char* type = std::getenv("TERM");
  if (type == nullptr || *type == '\0') refuse("TERM is not set");
}

// Only a terminal that can place the cursor can show the screens: on a dumb terminal or a hardcopy
// one they would run together in one line.
void loadTerminalType() {
  const char* type = std::getenv("TERM");
  if (type == nullptr || *type == '\0') refuse("TERM is not set");
  const std::string shown = "TERM=" + shownText(type);
  switch (loadDescription(type, STDOUT_FILENO)) {
    case DescriptionRead::loaded: break;
    case DescriptionRead::hardcopy: refuse(shown + " is a hardcopy terminal");
    case DescriptionRead::unknown: refuse(shown + " is not a known terminal type");
  }
  if (capability("cup").empty()) {
    forgetDescription();
    refuse(shown + " cannot place the cursor");
  }
}

}  // namespace stavorix::platform
