// SPDX-License-Identifier: GPL-3.0-or-later
#include "reference/clef_display.h"

#include <array>
#include <string_view>

namespace stavorix::reference {
namespace {

// Every line and space of the staff, with the ledger lines above and below, top to bottom; the letter
// stands in the twelfth character, so it lines up in one column whatever the shape of the row.
struct ClefPicture {
  std::string_view title;
  std::array<std::string_view, 19> rows;
};

constexpr ClefPicture trebleClefPicture{
    "  TREBLE CLEF DISPLAY",
    {
        "       ────C──── ",        "           B", "       ────A──── ",        "           G",
        "───────────F────────────", "           E", "───────────D────────────", "           C",
        "───────────B────────────", "           A", "───────────G────────────", "           F",
        "───────────E────────────", "           D", "       ────C──── ",        "           B",
        "       ────A──── ",        "           G", "       ────F──── ",
    },
};

constexpr ClefPicture bassClefPicture{
    "   BASS CLEF DISPLAY",
    {
        "       ────E──── ",        "           D", "       ────C──── ",        "           B",
        "───────────A────────────", "           G", "───────────F────────────", "           E",
        "───────────D────────────", "           C", "───────────B────────────", "           A",
        "───────────G────────────", "           F", "       ────E──── ",        "           D",
        "       ────C──── ",        "           B", "       ────A──── ",
    },
};

constexpr int pictureColumn = 29;

flow::Next showClefDisplay(flow::Context& ctx, const ClefPicture& picture) {
  platform::Console& console = ctx.console;
  const bool colour = ctx.state.colourMonitor;
  // The title keeps the colour the main menu left.
  console.clear();
  console.tab(pictureColumn);
  console.printLine(picture.title);
  console.printLine();
  if (colour) console.setColour(2, 0);
  for (std::string_view row : picture.rows) {
    console.tab(pictureColumn);
    console.printLine(row);
  }
  if (colour) console.setColour(3, 0);
  console.printLine();
  console.tab(pictureColumn);
  // Ends on row 24, so the line end does not scroll the screen.
  console.printLine("Press ENTER to continue.");
  console.waitKey();  // any key goes back
  return {flow::ScreenId::MainMenu};
}

}  // namespace

flow::Next showTrebleDisplay(flow::Context& ctx) { return showClefDisplay(ctx, trebleClefPicture); }

flow::Next showBassDisplay(flow::Context& ctx) { return showClefDisplay(ctx, bassClefPicture); }

}  // namespace stavorix::reference
