// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/terminal/terminal_painter.h"

#include <gtest/gtest.h>

#include <string>

#include "codec/terminal_colours.h"
#include "platform/cp437.h"
#include "support/virtual_terminal.h"

namespace stavorix::platform {
namespace {

using testing::VirtualTerminal;

// An xterm's capabilities, as its terminal description gives them.
PaintCapabilities xterm() {
  PaintCapabilities caps;
  caps.cursorAddress = "\x1b[%i%p1%d;%p2%dH";
  caps.columnAddress = "\x1b[%i%p1%dG";
  caps.rowAddress = "\x1b[%i%p1%dd";
  caps.cursorLeft = "\b";
  caps.cursorDown = "\n";
  caps.cursorUp = "\x1b[A";
  caps.carriageReturn = "\r";
  caps.reset = "\x1b(B\x1b[m";
  caps.foreground = "\x1b[%?%p1%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%e38;5;%p1%d%;m";
  caps.background = "\x1b[%?%p1%{8}%<%t4%p1%d%e%p1%{16}%<%t10%p1%{8}%-%d%e48;5;%p1%d%;m";
  caps.bold = "\x1b[1m";
  caps.blink = "\x1b[5m";
  caps.reverse = "\x1b[7m";
  caps.clearToEnd = "\x1b[K";
  caps.backColourErase = true;
  caps.autoMargin = true;
  caps.eatNewline = true;
  return caps;
}

// A screen with something in every kind of cell: colours, a bright and a blinking one, glyphs of
// several bytes, blank runs to the end of a row and a full last row.
Screen sampleScreen() {
  Screen screen;
  screen.setColour({7, 0});
  screen.clear();
  screen.locate(1, 30);
  screen.setColour({14, 0});
  screen.write("MAIN MENU");
  screen.locate(5, 10);
  screen.setColour({2, 0});
  screen.write(utf8ToCp437("\u2500\u2500\u2500\u2588\u2588\u2588\u2500\u2500"));
  screen.locate(12, 1);
  screen.setColour({4 + 16, 0});
  screen.write("blinking red");
  screen.locate(25, 1);
  screen.setColour({7, 0});
  screen.write(std::string(80, 'x'));
  return screen;
}

// A blank screen in white on black with one word at a place, in a colour.
Screen oneWordScreen(int row, int column, Colour colour, const std::string& word) {
  Screen screen;
  screen.setColour({7, 0});
  screen.clear();
  screen.locate(row, column);
  screen.setColour(colour);
  screen.write(word);
  return screen;
}

// The model's cell as the virtual terminal should show it.
VirtualTerminal::Cell expected(const Cell& cell, int colours) {
  const codec::TerminalLook look = codec::terminalLook(cell.colour, colours);
  VirtualTerminal::Cell out;
  out.glyph = cell.code == 0 ? U' ' : cp437ToUnicode(cell.code);
  out.foreground = look.foreground;
  out.background = look.background;
  out.bold = look.bold;
  out.blink = look.blink;
  out.reverse = look.reverse;
  return out;
}

int cellsShownWrong(const VirtualTerminal& terminal, const Screen& screen, int colours) {
  int wrong = 0;
  for (int r = 0; r < screenRows; ++r) {
    for (int c = 0; c < screenColumns; ++c) {
      if (!testing::looksSame(terminal.at(r, c), expected(screen.at(r + 1, c + 1), colours))) ++wrong;
    }
  }
  return wrong;
}

// Whatever the terminal showed before and whatever its own colours, after an update it shows the
// model, in the model's colours.
TEST(TerminalPainter, ShowsTheModelWhateverTheTerminalsOwnColours) {
  const struct {
    const char* name;
    bool backColourErase;
    bool clearedFirst;  // the terminal was cleared in black (else: unknown, say written over)
  } cases[] = {
      {"cleared, erasing in the colour set", true, true},
      {"cleared, erasing in the terminal's own colour", false, true},
      {"written over", true, false},
  };
  const Screen screen = sampleScreen();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PaintCapabilities caps = xterm();
    caps.backColourErase = c.backColourErase;
    TerminalPainter painter(caps, 16);
    // Black on white, as some users have it; cleared in black where the clear gives that.
    VirtualTerminal terminal(screenRows, screenColumns, 0, 7);
    if (c.clearedFirst && c.backColourErase) {
      terminal.feed("\x1b[40m\x1b[2J");
    } else {
      terminal.feed("\x1b[2J\x1b[3;3Hleft over from another program");
    }
    if (c.clearedFirst) {
      painter.cleared();
    } else {
      painter.forget();
    }
    std::string out;
    painter.update(screen, screenRows, -1, 0, out);
    terminal.feed(out);
    EXPECT_EQ(cellsShownWrong(terminal, screen, 16), 0) << ::testing::PrintToString(out);

    // The next updates, of one cell each in the same colours: after the first has set them (if the
    // screen did not end in them), the second sends the move and the letter only: the colours set
    // are kept.
    Screen next = screen;
    next.locate(1, 39);
    next.setColour({7, 0});
    next.write("y");
    painter.markChanged(0);
    out.clear();
    painter.update(next, screenRows, -1, 0, out);
    terminal.feed(out);
    EXPECT_EQ(cellsShownWrong(terminal, next, 16), 0) << ::testing::PrintToString(out);
    next.locate(10, 70);
    next.write("z");
    painter.markChanged(9);
    out.clear();
    painter.update(next, screenRows, -1, 0, out);
    terminal.feed(out);
    EXPECT_EQ(cellsShownWrong(terminal, next, 16), 0) << ::testing::PrintToString(out);
    EXPECT_EQ(out, "\x1b[10;70Hz");
  }
}

// The painter's own clear, on a terminal written over by another program: black on black whether or
// not erasing fills with the colour set, and the screen drawn on it shows the model.
TEST(TerminalPainter, ClearsInBlackAndDrawsTheModelOnIt) {
  const Screen screen = sampleScreen();
  for (const bool backColourErase : {true, false}) {
    SCOPED_TRACE(backColourErase ? "erasing in the colour set" : "erasing in the terminal's own colour");
    PaintCapabilities caps = xterm();
    caps.backColourErase = backColourErase;
    caps.clearScreen = "\x1b[H\x1b[2J";
    TerminalPainter painter(caps, 16);
    VirtualTerminal terminal(screenRows, screenColumns, 0, 7);
    terminal.feed("\x1b[31;47m\x1b[3;3Hleft over from another program");
    std::string out;
    painter.clear(out);
    EXPECT_EQ(out, "\x1b(B\x1b[0;30;40m\x1b[H\x1b[2J");
    painter.update(screen, screenRows, -1, 0, out);
    terminal.feed(out);
    EXPECT_EQ(cellsShownWrong(terminal, screen, 16), 0) << ::testing::PrintToString(out);
  }
}

// A change drawn on a black-on-white terminal after a red letter: the bytes, and that the terminal
// shows the model.
TEST(TerminalPainter, DrawsAChangeInFewBytesThatShowTheSame) {
  const struct {
    const char* name;
    void (*change)(Screen&);
    const char* bytes;
  } cases[] = {
      // A blank shows only its background: the foreground set stays.
      {"a blank on another background",
       [](Screen& s) {
         s.locate(6, 20);
         s.setColour({7, 1});
         s.write(" ");
       },
       "\x1b[6;20H\x1b[44m "},
      // The red run first, in the colour set, then the green ones together.
      {"runs in two colours",
       [](Screen& s) {
         s.setColour({2, 0});
         s.locate(5, 5);
         s.write("g");
         s.setColour({4, 0});
         s.locate(6, 5);
         s.write("r");
         s.setColour({2, 0});
         s.locate(7, 5);
         s.write("h");
       },
       "\x1b[6;5Hr\n\b\x1b[32mh\x1b[5d\bg"},
      {"both colours",
       [](Screen& s) {
         s.locate(8, 8);
         s.setColour({6, 1});
         s.write("Y");
       },
       "\x1b[8;8H\x1b[33;44mY"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TerminalPainter painter(xterm(), 16);
    VirtualTerminal terminal(screenRows, screenColumns, 0, 7);
    terminal.feed("\x1b[40m\x1b[2J");
    painter.cleared();
    Screen screen = oneWordScreen(3, 10, {4, 0}, "R");
    std::string out;
    painter.update(screen, screenRows, -1, 0, out);
    terminal.feed(out);
    c.change(screen);
    for (int row = 0; row < screenRows; ++row) painter.markChanged(row);
    out.clear();
    painter.update(screen, screenRows, -1, 0, out);
    terminal.feed(out);
    EXPECT_EQ(cellsShownWrong(terminal, screen, 16), 0) << ::testing::PrintToString(out);
    EXPECT_EQ(out, c.bytes);
  }
}

// After a reset and between colours, one sequence, where the terminal's strings are of the standard
// form; where one is not, each as the terminal gives it.
TEST(TerminalPainter, SetsTheLookInOneSequenceWhereTheTerminalsStringsAllow) {
  const struct {
    const char* name;
    const char* foreground;
    const char* reset;
    const char* bytes;
  } cases[] = {
      {"standard forms", "\x1b[3%p1%dm", "\x1b(B\x1b[m", "\x1b[1;1H\x1b(B\x1b[0;33;44mY"},
      {"a reset that ends otherwise", "\x1b[3%p1%dm", "\x1b[m\x0f", "\x1b[1;1H\x1b[m\x0f\x1b[33;44mY"},
      {"a foreground of another form", "\x1b[38:5:%p1%dm", "\x1b(B\x1b[m",
       "\x1b[1;1H\x1b(B\x1b[m\x1b[38:5:3m\x1b[44mY"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PaintCapabilities caps = xterm();
    caps.foreground = c.foreground;
    caps.reset = c.reset;
    TerminalPainter painter(caps, 16);
    painter.cleared();
    const Screen screen = oneWordScreen(1, 1, {6, 1}, "Y");
    std::string out;
    painter.update(screen, screenRows, -1, 0, out);
    EXPECT_EQ(out, c.bytes);
    if (std::string(c.foreground).find(':') == std::string::npos) {
      VirtualTerminal terminal(screenRows, screenColumns, 0, 7);
      terminal.feed("\x1b[1m\x1b[40m\x1b[2J");  // left bold by another program
      terminal.feed(out);
      EXPECT_EQ(cellsShownWrong(terminal, screen, 16), 0) << ::testing::PrintToString(out);
    }
  }
}

// Runs in one colour, the nearest to the cursor in the middle: row order is shorter here, and the
// painter goes on from where row order left the cursor.
TEST(TerminalPainter, GoesOnFromTheOrderItSent) {
  TerminalPainter painter(xterm(), 16);
  VirtualTerminal terminal(screenRows, screenColumns, 0, 7);
  terminal.feed("\x1b[40m\x1b[2J");
  painter.cleared();
  Screen screen = oneWordScreen(3, 10, {4, 0}, "R");
  const auto send = [&](int row) {
    painter.markChanged(row);
    std::string out;
    painter.update(screen, screenRows, -1, 0, out);
    terminal.feed(out);
    EXPECT_EQ(cellsShownWrong(terminal, screen, 16), 0) << ::testing::PrintToString(out);
    return out;
  };
  send(2);
  screen.locate(6, 4);
  screen.write("YES!  THE NOTE");
  EXPECT_EQ(send(5), "\x1b[6;4HYES!  THE NOTE");
  screen.write("z");
  EXPECT_EQ(send(5), "z");
}

TEST(TerminalPainter, OldTerminalsGetNoPaddingNoColourAndNoScroll) {
  // A vt100: padding in its capabilities, no colours, and a glyph in the last cell of the last row
  // would scroll a terminal whose wrap is not delayed.
  PaintCapabilities caps = xterm();
  caps.cursorAddress = "\x1b[%i%p1%d;%p2%dH$<5>";
  caps.reset = "\x1b[m\x0f$<2>";
  caps.bold = "\x1b[1m$<2>";
  caps.clearToEnd = "\x1b[K$<3>";
  caps.foreground.clear();
  caps.background.clear();
  caps.backColourErase = false;
  caps.eatNewline = false;
  TerminalPainter painter(caps, 0);
  painter.cleared();
  const Screen screen = sampleScreen();
  std::string out;
  painter.update(screen, screenRows, 0, 0, out);
  EXPECT_EQ(out.find("$<"), std::string::npos) << ::testing::PrintToString(out);
  EXPECT_EQ(out.find("\x1b[3"), std::string::npos) << ::testing::PrintToString(out);  // no colour
  // The last row's 80 x's: all but the one in the last cell.
  std::size_t xs = 0;
  for (const char ch : out) xs += ch == 'x' ? 1 : 0;
  EXPECT_EQ(xs, 79U) << ::testing::PrintToString(out);
  VirtualTerminal terminal(screenRows, screenColumns, 7, 0);
  terminal.feed(out);
  EXPECT_EQ(terminal.rowText(0), std::string(29, ' ') + "MAIN MENU");
  EXPECT_TRUE(terminal.at(0, 29).bold);  // bright is bold without colours
  EXPECT_EQ(terminal.rowText(24), std::string(79, 'x'));
}

}  // namespace
}  // namespace stavorix::platform
