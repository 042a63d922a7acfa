#pragma once

#include "app/flow.h"
#include "platform/console.h"

namespace stavorix::app {

// Runs the program from its start until the quit screen ends it.
void runProgram(platform::Console& console);

// Runs one screen and returns the next. The only place that knows every screen.
Next runScreen(Next next, Context& ctx);

// Whether a screen of the main menu's choices is part of this build; the menu treats a choice whose
// screen is not as a key without a choice.
bool isAvailable(ScreenId id);

}  // namespace stavorix::app
