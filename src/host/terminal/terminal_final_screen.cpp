// SPDX-License-Identifier: GPL-3.0-or-later
// The last screen. The terminal's alternate screen is used as usual while the program runs, and when
// it ends the final screen is printed once more on the normal screen, in its colours, so that it stays
// visible above the shell prompt. Dropping the alternate screen instead would leave the program's
// screen mixed into the shell's scrollback on every resize and suspend.

#include <string>

#include "host/terminal/terminal_state.h"
#include "platform/cp437.h"

namespace stavorix::platform {
namespace {

// tigetstr's -1: the name is no string capability.
bool isCapabilityString(const char* value) {
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast,performance-no-int-to-ptr): curses' -1
  return value != nullptr && value != reinterpret_cast<char*>(-1);
}

std::string capability(const char* name) {
  char* value = tigetstr(name);
  return isCapabilityString(value) ? std::string(value) : std::string();
}

std::string capability(const char* name, int parameter) {
  char* value = tigetstr(name);
  if (!isCapabilityString(value)) return {};
  const char* text = tiparm(value, parameter);
  return text != nullptr ? std::string(text) : std::string();
}

bool isBlank(const Cell& cell) { return (cell.code == ' ' || cell.code == 0) && cell.colour.background == 0; }

// The last row with something on it; 0 when all are blank.
int lastMarkedRow(const Screen& model) {
  int lastRow = 0;
  for (int row = 1; row <= screenRows; ++row) {
    for (int column = 1; column <= screenColumns; ++column) {
      if (!isBlank(model.at(row, column))) lastRow = row;
    }
  }
  return lastRow;
}

// What puts the terminal in `look`, from the plain look `reset` gives.
std::string lookSequence(const codec::TerminalLook& look, int colours, const std::string& reset) {
  std::string out = reset;
  if (colours != 0) {
    out += capability("setaf", look.foreground);
    out += capability("setab", look.background);
  }
  if (look.bold) out += capability("bold");
  if (look.blink) out += capability("blink");
  if (look.reverse) out += capability("rev");
  return out;
}

}  // namespace

// The final screen again, on the normal screen, rows up to the last one with something on it.
void NcursesTerminal::State::printFinalScreen() const {
  if (!isCapabilityString(tigetstr("smcup")) || tooSmall) return;
  const int lastRow = lastMarkedRow(model);
  const std::string reset = capability("sgr0");
  std::string out;
  for (int row = 1; row <= lastRow; ++row) {
    int end = screenColumns;
    while (end > 0 && isBlank(model.at(row, end))) --end;
    bool haveLook = false;
    codec::TerminalLook current;
    for (int column = 1; column <= end; ++column) {
      const Cell& cell = model.at(row, column);
      const codec::TerminalLook look = codec::terminalLook(cell.colour, colours);
      if (!haveLook || !(look == current)) {
        out += lookSequence(look, colours, reset);
        current = look;
        haveLook = true;
      }
      appendUtf8(out, cp437ToUnicode(cell.code));
    }
    out += reset;
    out += '\n';
  }
  // Written with the rest of the end (giveTerminalBack), which gives up on a terminal that takes
  // nothing once an end signal has come.
  output->add(out);
}

}  // namespace stavorix::platform
