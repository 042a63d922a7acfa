// SPDX-License-Identifier: GPL-3.0-or-later
#include "menus/time_limit_screen.h"

namespace stavorix::menus {
namespace {

constexpr float fastestLimit = 100;
constexpr float slowestLimit = 3000;

}  // namespace

flow::Next runTimeLimitScreen(flow::Context& ctx) {
  platform::Console& console = ctx.console;
  // The screen keeps the colour the main menu left. There is no way out without an accepted value.
  for (;;) {
    console.clear();
    console.locate(10, 14);
    console.print("Enter time limit per answer (100-fast   3000-slow): ");
    // An empty entry reads as 0 and is refused here; a text that is not a number never gets here.
    const float limit = console.inputNumber("");
    if (limit >= fastestLimit && limit <= slowestLimit) {
      // Kept as typed, fractions and all.
      ctx.state.timeLimit = limit;
      return {flow::ScreenId::MainMenu};
    }
    console.beep();
  }
}

}  // namespace stavorix::menus
