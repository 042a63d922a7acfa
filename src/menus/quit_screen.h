// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "flow/flow.h"

namespace stavorix::menus {

// Asks for Enter on row 22, then ends the program.
flow::Next runQuitScreen(flow::Context& ctx);

}  // namespace stavorix::menus
