// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "flow/flow.h"

namespace stavorix::reference {

// Each draws its whole staff, waits for one key, then returns the main menu.
flow::Next showTrebleDisplay(flow::Context& ctx);
flow::Next showBassDisplay(flow::Context& ctx);

}  // namespace stavorix::reference
