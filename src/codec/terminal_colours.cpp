// SPDX-License-Identifier: GPL-3.0-or-later
#include "codec/terminal_colours.h"

namespace stavorix::codec {
namespace {

// Maps PC colours to a terminal's colours and attributes by how many colours it has; the table
// swaps bits 0 and 2, so 3 becomes 6.
constexpr int pcToAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

}  // namespace

// The mask drops the bright bit: 12 gives 1, as 4 does.
int ansiColour(int pcColour) { return pcToAnsi[pcColour & 7]; }

TerminalLook terminalLook(Colour colour, int terminalColours) {
  TerminalLook look;
  look.blink = (colour.foreground & 16) != 0;
  const int foreground = colour.foreground & 15;
  const bool bright = foreground >= 8;
  const int background = colour.background & 7;
  if (terminalColours >= 16) {
    look.foreground = ansiColour(foreground) + (bright ? 8 : 0);
    look.background = ansiColour(background);
  } else if (terminalColours >= 8) {
    look.foreground = ansiColour(foreground);
    look.background = ansiColour(background);
    look.bold = bright;
  } else {
    look.foreground = 0;
    look.background = 0;
    look.bold = bright;
    // Foreground 8 counts as dark too, so 8 on 7 is both bold and reversed.
    look.reverse = background != 0 && (foreground & 7) == 0;
  }
  return look;
}

}  // namespace stavorix::codec
