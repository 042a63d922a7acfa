// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the parts of the ncurses terminal share: the set-up and the signals (host_terminal.cpp), the
// drawing (terminal_drawing.cpp), the keyboard (terminal_input.cpp) and the last screen left on the
// normal screen at the end (terminal_final_screen.cpp). Private to them.

#include "host/backend_only.h"

#include <curses.h>
#include <termios.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "codec/key_decoder.h"
#include "codec/terminal_colours.h"
#include "host/host_clock.h"
#include "host/terminal/host_terminal.h"
#include "host/terminal/terminal_output.h"
#include "host/terminal/terminal_painter.h"
#include "platform/key.h"
#include "platform/screen.h"

namespace stavorix::platform {

// The screens write rows 1 to 24 only, so a window of the common 80x24 shows all of them; the model's
// 25th row is then not drawn.
inline constexpr int neededRows = 24;
inline constexpr int neededColumns = screenColumns;

struct NcursesTerminal::State {
  SCREEN* screen = nullptr;
  std::unique_ptr<TerminalOutput> output;  // curses writes through it; see terminal_output.h
  termios foundModes{};                    // the terminal's modes as the program found them
  bool modesTaken = false;
  bool altSendsEscape = false;  // the terminal was asked to send Escape for Alt
  int colours = 0;              // 16, 8 or 0, as the terminal can show them

  Screen model;  // the latest screen the program showed
  // The generation of each row of the model when it was last handed to curses; valid only while
  // curses holds those rows (a full redraw, or another screen, hands on every row again).
  std::array<std::uint64_t, screenRows> drawnRowGenerations{};
  bool drawnValid = false;
  const Screen* lastShown = nullptr;
  std::uint64_t lastGeneration = 0;
  int lastCursorRow = 0;
  int lastCursorColumn = 0;
  bool lastCursorVisible = false;
  int cursorShown = -1;                    // what curs_set was last given
  std::optional<TerminalPainter> painter;  // what the screens send; made at the first full redraw
  bool tooSmall = false;
  ShownClock shownClock;  // stands still while the notice hides the screen or the program is stopped

  codec::KeyDecoder keyDecoder;                           // the terminal's bytes, as they come, into keys
  std::deque<Key> keys;                                   // keys decoded and not yet taken
  std::chrono::steady_clock::time_point inputLookedAt{};  // when the input was last looked at

  // Signals: acts on what the handlers noted. Throws ProgramInterrupted when the program is to end.
  void serviceEvents();
  void suspend();

  // The terminal's modes and the terminal's own settings, taken at the start and after a stop, given
  // back at the end and before a stop.
  void takeTerminal();
  void giveTerminalBack();

  // Drawing.
  void setUpColours();
  short pairOf(const codec::TerminalLook& look) const;
  void takeSize();
  void redrawAll();
  void render();
  void drawNotice();
  void setCursor(bool visible);
  // Before curses hands the terminal back (endwin): its plain look again.
  void leaveScreen();

  // The keyboard.
  void startKeyboard();
  bool readTerminal(std::chrono::steady_clock::time_point since);
  void lookAtInput(std::optional<std::chrono::steady_clock::duration> waitFor);
  void takeKeys();
  bool awaitKey(std::optional<double> timeoutSeconds);

  // The end.
  void printFinalScreen() const;
};

[[noreturn]] void throwTerminalFailure(const std::string& detail);

}  // namespace stavorix::platform
