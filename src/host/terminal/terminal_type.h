// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Whether the terminal named by TERM can show the program's screens.

#include "host/backend_only.h"

#include <string>
#include <string_view>

namespace stavorix::platform {

// Text of the environment (TERM, a locale's name) as the messages show it, each control character a
// "?": written to the terminal, it would be a command to it.
std::string shownText(std::string_view text);

// Throws PlatformError{terminalFailure, terminal} when TERM is not set. Looks at nothing else.
void checkTerminalNamed();

// Reads the terminal database's description of TERM (terminal_database.h), to be asked from then
// on. Throws PlatformError{terminalFailure, terminal}, with a message that names the TERM value, when
// TERM names no known terminal type, or one that cannot place the cursor (a dumb or a hardcopy
// terminal). Nothing is sent to the terminal.
void loadTerminalType();

}  // namespace stavorix::platform
