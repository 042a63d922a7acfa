// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Whether the terminal named by TERM can show the program's screens.

#include "host/backend_only.h"

#include <curses.h>

namespace stavorix::platform {

// Throws PlatformError{terminalFailure, terminal} when TERM is not set. Looks at nothing else.
void checkTerminalNamed();

// After curses has tried to start on the terminal (`screen`: what newterm gave, null when it could
// not), throws PlatformError{terminalFailure, terminal}, with a message that names the TERM value,
// when TERM names no known terminal type, or one that cannot place the cursor (a dumb or a hardcopy
// terminal). The terminal database is read once on the way that succeeds. Nothing has been sent to
// the terminal then; a terminal refused gets its modes back as they were, and its screen is ended.
void checkTerminalType(SCREEN* screen);

}  // namespace stavorix::platform
