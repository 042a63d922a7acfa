#pragma once

#include "app/flow.h"

namespace stavorix::menus {

// Asks for Enter on row 22, then ends the program.
app::Next runQuitScreen(app::Context& ctx);

}  // namespace stavorix::menus
