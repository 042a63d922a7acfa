// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/error_screen.h"

namespace stavorix::app {

using flow::Context;
using flow::Next;
using flow::ScreenId;

Next showErrorScreen(Context& ctx, const platform::PlatformError& failure) {
  platform::Console& console = ctx.console;
  // The whole screen is the error text's: the cursor is free and nothing is half typed.
  console.screen().setCursorVisible(false);

  for (int i = 0; i < 3; ++i) console.beep();
  // The colour stays as it was when the failure happened.
  console.clear();
  console.print("Error");
  console.printNumber(static_cast<float>(failure.code()));
  console.print(" has occurred in");
  console.printNumber(static_cast<float>(failure.place()));
  console.print(".");
  console.printLine();
  console.printLine();
  console.printLine("Perhaps your printer isn't turned on, or some other device is");
  console.printLine("malfunctioning.  Please call tech support for assistance.");
  console.printLine();
  console.printLine("Press ENTER to continue.");
  console.waitKey();
  return {ScreenId::MainMenu};
}

}  // namespace stavorix::app
