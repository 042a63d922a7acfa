#pragma once

#include "app/flow.h"

namespace stavorix::menus {

// The pause after each pass of the title animation, in seconds. It paces the colour cycling at a
// few passes a second and ends at once when a key comes.
inline constexpr double titlePassPause = 0.25;

// The animated title with the choice of monitor: C or M go on to the score-file check (C with a colour
// monitor), P to the instruction printout, Q to the quit screen.
app::Next runTitleScreen(app::Context& ctx);

}  // namespace stavorix::menus
