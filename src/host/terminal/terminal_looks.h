// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The terminal's capabilities for drawing, and the sequences that put it in a look (colours and
// attributes) made from them, in as few bytes as the terminal's own strings allow.

#include "host/backend_only.h"

#include <array>
#include <string>

#include "codec/terminal_colours.h"

namespace stavorix::platform {

// The capabilities drawing uses, as the terminal database gives them; empty when the terminal has
// none. The parametrised ones (cup, hpa, vpa, setaf, setab) are expanded with tiparm.
struct PaintCapabilities {
  std::string cursorAddress;   // cup: row, column from 0
  std::string columnAddress;   // hpa: column from 0
  std::string cursorLeft;      // cub1
  std::string cursorDown;      // cud1
  std::string cursorUp;        // cuu1
  std::string rowAddress;      // vpa: row from 0
  std::string carriageReturn;  // cr
  std::string reset;           // sgr0: plain text in the terminal's own colours
  std::string foreground;      // setaf
  std::string background;      // setab
  std::string bold;
  std::string blink;
  std::string reverse;
  bool pcColourOrder = false;    // setf and setb stand in for them: colours in the PC's order
  std::string clearToEnd;        // el
  std::string clearScreen;       // clear: all blank, the cursor at the top left
  bool backColourErase = false;  // bce: erasing fills with the background colour set
  bool autoMargin = false;       // am: a glyph in the last column moves the cursor on
  bool eatNewline = false;       // xenl: ... only at the next glyph, so the last cell is safe
};

class LookSequences {
 public:
  // `colours`: 16, 8 or 0 (no colour sequences at all).
  LookSequences(const PaintCapabilities& capabilities, int colours);

  // What changes the terminal's look from `from` (nullptr: not known) to `to`; empty when it is that
  // already. Only a reset turns an attribute off, and it takes the colours with it.
  std::string change(const codec::TerminalLook* from, const codec::TerminalLook& to) const;

 private:
  std::string reset_;
  std::string bold_;
  std::string blink_;
  std::string reverse_;
  int colours_;
  std::array<std::string, 16> foregrounds_;  // setaf for each colour, expanded once
  std::array<std::string, 8> backgrounds_;   // setab
};

}  // namespace stavorix::platform
