// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "flow/flow.h"

namespace stavorix::menus {

// Asks for the time allowed per answer, 100 to 3000 hundredths of a second.
flow::Next runTimeLimitScreen(flow::Context& ctx);

}  // namespace stavorix::menus
