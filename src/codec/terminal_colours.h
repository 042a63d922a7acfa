// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How a PC text colour is shown on a terminal that offers 16, 8 or no colours.

#include "platform/screen.h"

namespace stavorix::codec {

using platform::Colour;

// Colours are the terminal's (ANSI) numbers: 0 black, 1 red, 2 green, 3 yellow, 4 blue, 5 magenta,
// 6 cyan, 7 white, and 8 to 15 their bright forms. Without colours both are 0 and only the
// attributes count.
struct TerminalLook {
  int foreground = 7;
  int background = 0;
  bool bold = false;
  bool blink = false;
  bool reverse = false;
  friend bool operator==(const TerminalLook&, const TerminalLook&) = default;
};

// The ANSI number of PC colour 0 to 7 (the two orders differ: PC 1 is blue, ANSI 1 is red).
int ansiColour(int pcColour);

// `terminalColours`: how many colours the terminal can show (16 or more, 8, or fewer for none).
// PC 8 to 15 are the bright colours on a 16-colour terminal and bold on an 8-colour one; foreground
// plus 16 blinks. Without colours, bright is bold and dark text on a lit background is reverse video,
// as a monochrome PC screen shows it.
TerminalLook terminalLook(Colour colour, int terminalColours);

}  // namespace stavorix::codec
