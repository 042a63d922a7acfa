#pragma once

#include "app/flow.h"

namespace stavorix::menus {

// Asks for the time allowed per answer, 100 to 3000 hundredths of a second.
app::Next runTimeLimitScreen(app::Context& ctx);

}  // namespace stavorix::menus
