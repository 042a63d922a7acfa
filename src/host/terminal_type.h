#pragma once
// Whether the terminal named by TERM can show the program's screens.

#include "host/backend_only.h"

namespace stavorix::platform {

// Throws PlatformError{terminalFailure, terminal}, with a message that names the TERM value, when
// TERM is not set, names no known terminal type, or one that cannot place the cursor (a dumb or a
// hardcopy terminal). Nothing is sent to the terminal and its modes stay as they are.
void checkTerminalType();

}  // namespace stavorix::platform
