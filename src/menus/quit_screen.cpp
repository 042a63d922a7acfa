// SPDX-License-Identifier: GPL-3.0-or-later
#include "menus/quit_screen.h"

namespace stavorix::menus {

flow::Next runQuitScreen(flow::Context& ctx) {
  platform::Console& console = ctx.console;
  console.setColour(7, 0);
  console.clear();
  console.locate(22, 1);
  // What was typed is not looked at: Enter ends the program.
  console.inputText("                           Press ENTER to conclude program");
  return {flow::ScreenId::End};
}

}  // namespace stavorix::menus
