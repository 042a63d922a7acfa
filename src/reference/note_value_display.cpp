#include "reference/note_value_display.h"

#include <array>
#include <string_view>

namespace stavorix::reference {
namespace {

// Rows 3 to 22: the six values side by side, each note with its stem up over its rest and the letter the
// quiz names it by. The pictures are the quiz's own; the notes start in columns 14, 25, 36, 46, 56 and
// 66, the rests in 14, 25, 36, 47, 55 and 65 (the half and whole rests share row 16).
constexpr std::array<std::string_view, 20> valueRows{
    "              32nd       16th       8th      quarter    half     whole",
    "",
    "COUNTS:          █▀▀▄       █▀▀▄       █▀▀▄      █         █",
    "                 █▄▄        █▄▄        █         █         █",
    "                 █  ▀       █  ▀       █         █         █",
    "                 █▀▀▄       █          █         █         █",
    "                 █          █          █         █         █",
    "             ▄████      ▄████      ▄████     ▄████     ▄▀▀▀█     ▄▀▀▀▄",
    "             ▀███▀      ▀███▀      ▀███▀     ▀███▀     ▀▄▄▄▀     ▀▄▄▄▀",
    "",
    "RESTS:       ▀▄▄▄▄▌     ▀▄▄▄▄▌     ▀▄▄▄▄▌     █ ",
    "             ▄    ▌     ▄    ▌          ▌      █",
    "              ▀▀▀▀▌      ▀▀▀▀▌          ▌      ▄█▄",
    "             ▀▄▄▄▐          ▐          ▐      ▀█      ▄▄███▄▄   ▀▀███▀▀",
    "                 ▌          ▌          ▌       ▄█▄",
    "                ▐          ▐          ▐       ▀▄",
    "",
    "               T          S          E         Q         H         W",
    "The letters above are how we will signify these notes during the quiz. Each",
    "is the first letter of the name of the note timing (example:  S for Sixteenth)",
};

}  // namespace

flow::Next showNoteValueDisplay(flow::Context& ctx) {
  platform::Console& console = ctx.console;
  // Drawn wholly in the colour the main menu left: cyan with a colour monitor, grey without.
  console.clear();
  console.tab(20);
  console.print("ADDITIONAL DISPLAY: NOTE COUNTS and RESTS");
  console.locate(3, 1);
  for (std::string_view row : valueRows) console.printLine(row);
  if (ctx.state.colourMonitor) console.setColour(3, 0);
  console.printLine();
  console.tab(29);
  // No line end on row 24: the screen must not scroll.
  console.print("Press ENTER to continue.");
  console.waitKey();  // any key goes back
  return {flow::ScreenId::MainMenu};
}

}  // namespace stavorix::reference
