// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "flow/flow.h"

namespace stavorix::menus {

// The time one pass of the title animation takes, in seconds: it paces the colour cycling at a few
// passes a second. The pass is shown after each of the border's three phases, so that its marks are
// seen to walk, with a third of the pass's time after each; a key ends the pauses at once and is
// taken at the poll that ends the pass.
inline constexpr double titlePassPause = 0.25;
inline constexpr double titlePhasePause = titlePassPause / 3;

// The animated title with the choice of monitor: C or M go on to the score-file check (C with a colour
// monitor), P to the instruction printout, Q to the quit screen.
flow::Next runTitleScreen(flow::Context& ctx);

}  // namespace stavorix::menus
