#pragma once

#include "app/flow.h"

namespace stavorix::menus {

// The animated title with the choice of monitor.
app::Next runTitleScreen(app::Context& ctx);

}  // namespace stavorix::menus
