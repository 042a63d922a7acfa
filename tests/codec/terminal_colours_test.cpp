// SPDX-License-Identifier: GPL-3.0-or-later
#include "codec/terminal_colours.h"

#include <gtest/gtest.h>

namespace stavorix::codec {
namespace {

TEST(TerminalColours, PcColoursOnEachKindOfTerminal) {
  const struct {
    Colour pc;
    int terminalColours = 0;
    TerminalLook look;  // foreground, background, bold, blink, reverse
  } cases[] = {
      // The two orders of the dark colours differ.
      {{0, 0}, 16, {0, 0, false, false, false}},
      {{1, 0}, 16, {4, 0, false, false, false}},  // blue
      {{2, 0}, 16, {2, 0, false, false, false}},  // green
      {{3, 0}, 16, {6, 0, false, false, false}},  // cyan
      {{4, 0}, 16, {1, 0, false, false, false}},  // red
      {{5, 0}, 16, {5, 0, false, false, false}},  // magenta
      {{6, 0}, 16, {3, 0, false, false, false}},  // brown
      {{7, 0}, 16, {7, 0, false, false, false}},  // light grey
      {{7, 1}, 16, {7, 4, false, false, false}},  // on blue
      {{0, 4}, 16, {0, 1, false, false, false}},  // black on red
      // Bright colours are the terminal's own on 16 colours.
      {{8, 0}, 16, {8, 0, false, false, false}},    // dark grey
      {{9, 0}, 16, {12, 0, false, false, false}},   // light blue
      {{14, 0}, 16, {11, 0, false, false, false}},  // yellow
      {{15, 0}, 16, {15, 0, false, false, false}},  // white
      {{15, 0}, 256, {15, 0, false, false, false}},
      // and bold on 8.
      {{9, 0}, 8, {4, 0, true, false, false}},
      {{14, 0}, 8, {3, 0, true, false, false}},
      {{6, 0}, 8, {3, 0, false, false, false}},
      // Foreground plus 16 blinks, bright or not.
      {{16 + 4, 0}, 16, {1, 0, false, true, false}},
      {{16 + 12, 0}, 16, {9, 0, false, true, false}},
      {{16 + 12, 0}, 8, {1, 0, true, true, false}},
      // Without colours: bright is bold, dark on lit is reverse.
      {{7, 0}, 0, {0, 0, false, false, false}},
      {{15, 0}, 0, {0, 0, true, false, false}},
      {{0, 7}, 0, {0, 0, false, false, true}},
      {{16 + 7, 0}, 2, {0, 0, false, true, false}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(terminalLook(c.pc, c.terminalColours), c.look)
        << "PC " << int(c.pc.foreground) << " on " << int(c.pc.background) << ", " << c.terminalColours
        << " colours";
  }
}

}  // namespace
}  // namespace stavorix::codec
