// SPDX-License-Identifier: GPL-3.0-or-later
// Drawing the screen model on the terminal. The screens are sent by the painter (terminal_painter.h),
// which keeps its own picture of what the terminal shows, sends only the cells that differ from it
// and keeps the colours set from one update to the next; clearing, the cursor, the bell and the
// notice of a small window are the terminal description's strings. Everything goes out through the
// one writer, TerminalOutput.

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "host/terminal/terminal_database.h"
#include "host/terminal/terminal_state.h"

namespace stavorix::platform {
namespace {

constexpr Colour noticeColour{7, 0};
constexpr int noticeRows = 5;

PaintCapabilities paintCapabilities() {
  PaintCapabilities caps;
  caps.cursorAddress = capability("cup");
  caps.columnAddress = capability("hpa");
  caps.cursorLeft = capability("cub1");
  caps.cursorDown = capability("cud1");
  caps.cursorUp = capability("cuu1");
  caps.rowAddress = capability("vpa");
  caps.carriageReturn = capability("cr");
  caps.reset = capability("sgr0");
  caps.foreground = capability("setaf");
  caps.background = capability("setab");
  if (caps.foreground.empty() || caps.background.empty()) {
    caps.foreground = capability("setf");
    caps.background = capability("setb");
    caps.pcColourOrder = true;
  }
  caps.bold = capability("bold");
  caps.blink = capability("blink");
  caps.reverse = capability("rev");
  caps.clearToEnd = capability("el");
  caps.clearScreen = capability("clear");
  caps.backColourErase = hasFlag("bce");
  caps.autoMargin = hasFlag("am");
  caps.eatNewline = hasFlag("xenl");
  return caps;
}

}  // namespace

// 16 colours where the terminal has them and room for every pair of them, else 8, else none. NO_COLOR
// set (and not empty) asks for no colour at all: the screens are drawn as on a terminal without
// colours.
void HostTerminal::State::setUpColours() {
  colours = 0;
  if (const char* noColour = std::getenv("NO_COLOR"); noColour != nullptr && *noColour != '\0') return;
  const bool settable = (!capability("setaf").empty() && !capability("setab").empty()) ||
                        (!capability("setf").empty() && !capability("setb").empty());
  const int available = number("colors");
  const int pairs = number("pairs");
  if (!settable || available < 8) return;
  const int foregrounds = (available >= 16 && pairs >= 16 * 8) ? 16 : 8;
  if (pairs < foregrounds * 8) return;
  colours = foregrounds;
}

void HostTerminal::State::takeSize() {
  struct winsize size {};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    rows = size.ws_row;
    columns = size.ws_col;
  } else if (number("lines") > 0 && number("cols") > 0) {
    rows = number("lines");
    columns = number("cols");
  }
  tooSmall = rows < neededRows || columns < neededColumns;
  shownClock.setHidden(tooSmall);
}

void HostTerminal::State::redrawAll() {
  if (!painter) painter.emplace(paintCapabilities(), colours);
  drawnValid = false;
  std::string out;
  painter->clear(out);
  output->add(out);
  if (tooSmall) {
    drawNotice();
    return;
  }
  render();
}

// On the cleared screen, in short lines, so that the notice reads well in a narrow window too; cut
// to the window, and never into its last cell, which would scroll it.
void HostTerminal::State::drawNotice() {
  setCursor(false);
  const std::string lines[noticeRows] = {
      "STAVORIX needs a window of at least",
      std::to_string(neededColumns) + " columns and " + std::to_string(neededRows) + " rows.",
      "This one has " + std::to_string(columns) + " columns and " + std::to_string(rows) + " rows:",
      "please make it larger.", "Ctrl-C ends the program."};
  std::string out;
  painter->plainLook(out);
  painter->setLook(codec::terminalLook(noticeColour, colours), out);
  for (int row = 0; row < rows && row < noticeRows; ++row) {
    const auto room = static_cast<std::size_t>(columns - (row == rows - 1 ? 1 : 0));
    out += capability("cup", row, 0);
    out += lines[static_cast<std::size_t>(row)].substr(0, room);
  }
  painter->plainLook(out);
  painter->forget();
  output->add(out);
  output->send();
}

void HostTerminal::State::setCursor(bool visible) {
  const int wanted = visible ? 1 : 0;
  if (cursorShown != wanted) {
    output->add(visible ? showCursor : hideCursor);
    cursorShown = wanted;
  }
}

// The bell, or where there is none a flash of the screen.
void HostTerminal::State::ringBell() const {
  output->add(bell);
  output->send();
}

// Rows that the window has no room for (the 25th of a 24-row window) are not drawn, and the cursor
// stays within the rows drawn: the terminal never scrolls.
void HostTerminal::State::render() {
  if (tooSmall || !painter) return;
  const int shownRows = std::min(screenRows, rows);
  for (int r = 1; r <= shownRows; ++r) {
    // Rows the program has not written since they were handed on are as the painter holds them.
    const std::uint64_t generation = model.rowGeneration(r);
    if (drawnValid && generation == drawnRowGenerations[static_cast<std::size_t>(r - 1)]) continue;
    painter->markChanged(r - 1);
    drawnRowGenerations[static_cast<std::size_t>(r - 1)] = generation;
  }
  drawnValid = true;
  const bool visible = model.cursorVisible();
  // The cursor is hidden before the cells change and shown after, so that it never flickers over them;
  // all of it in one write where the terminal takes it.
  if (!visible) setCursor(false);
  std::string out;
  painter->update(model, shownRows, visible ? std::min(model.cursorRow(), shownRows) - 1 : -1,
                  model.cursorColumn() - 1, out);
  output->add(out);
  if (visible) setCursor(true);
  output->send();
}

void HostTerminal::State::leaveScreen() const {
  // The plain look is the first of the modes put back (endModes).
  if (!painter || alternateScreen) return;
  std::string out;
  // Where the screen stays in view, the shell goes on below what it shows.
  {
    const int lastRow = std::min(tooSmall ? noticeRows : lastMarkedRow(), rows);
    if (lastRow < rows) {
      out += capability("cup", lastRow, 0);
    } else {
      out += capability("cup", rows - 1, 0) + "\r\n";
    }
  }
  output->add(out);
  output->send();
}

}  // namespace stavorix::platform
