// SPDX-License-Identifier: GPL-3.0-or-later
// The last screen. The terminal's alternate screen is used where it has one while the program runs,
// and when it ends the final screen is printed once more on the normal screen, in its colours, so that
// it stays visible above the shell prompt. Dropping the alternate screen instead would leave the
// program's screen mixed into the shell's scrollback on every resize and suspend.

#include <algorithm>
#include <string>

#include "host/terminal/terminal_state.h"
#include "platform/cp437.h"

namespace stavorix::platform {
namespace {

bool isBlank(const Cell& cell) { return (cell.code == ' ' || cell.code == 0) && cell.colour.background == 0; }

}  // namespace

int HostTerminal::State::lastMarkedRow() const {
  for (int row = std::min(screenRows, rows); row >= 1; --row) {
    for (int column = 1; column <= screenColumns; ++column) {
      if (!isBlank(model.at(row, column))) return row;
    }
  }
  return 0;
}

// The final screen again, on the normal screen, rows up to the last one with something on it, each
// ended with a carriage return and a line feed: what the program or the shell writes next starts at
// the left edge of the row below.
void HostTerminal::State::printFinalScreen() const {
  if (!alternateScreen || tooSmall || !painter) return;
  // A painter of its own: the looks from the plain one, nothing of the picture the program drew on.
  TerminalPainter looks = *painter;
  const int lastRow = lastMarkedRow();
  std::string out;
  for (int row = 1; row <= lastRow; ++row) {
    int end = screenColumns;
    while (end > 0 && isBlank(model.at(row, end))) --end;
    looks.forget();
    for (int column = 1; column <= end; ++column) {
      const Cell& cell = model.at(row, column);
      looks.setLook(codec::terminalLook(cell.colour, colours), out);
      appendUtf8(out, cp437ToUnicode(cell.code));
    }
    looks.plainLook(out);
    out += "\r\n";
  }
  // Written with the rest of the end (giveTerminalBack), which gives up on a terminal that takes
  // nothing once an end signal has come.
  output->add(out);
}

}  // namespace stavorix::platform
