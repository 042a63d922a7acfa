// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the parts of the terminal share: the set-up and the signals (host_terminal.cpp), the modes
// taken and given back (terminal_modes.cpp), the drawing (terminal_drawing.cpp), the keyboard
// (terminal_input.cpp) and the last screen left on the normal screen at the end
// (terminal_final_screen.cpp). Private to them.

#include "host/backend_only.h"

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

struct HostTerminal::State {
  std::unique_ptr<TerminalOutput> output;  // everything the terminal is sent goes through it
  termios foundModes{};                    // the terminal's modes as the program found them
  bool modesTaken = false;
  bool altSendsEscape = false;   // the terminal is asked to send Escape for Alt
  bool alternateScreen = false;  // the terminal has one, and the program draws on it
  // What the program sets in the terminal at the start and after a stop, and what puts the terminal
  // back as it was, at the end, before a stop and from the crash handler (terminal_modes.cpp).
  std::string startModes;
  std::string endModes;
  // The strings sent while the program runs, taken from the description once.
  std::string hideCursor;  // civis
  std::string showCursor;  // cnorm
  std::string bell;        // bel, else flash
  int colours = 0;         // 16, 8 or 0, as the terminal can show them
  int rows = 24;           // the window's size
  int columns = 80;

  Screen model;  // the latest screen the program showed
  // The generation of each row of the model when it was last handed to the painter; valid only while
  // the painter holds those rows (a full redraw, or another screen, hands on every row again).
  std::array<std::uint64_t, screenRows> drawnRowGenerations{};
  bool drawnValid = false;
  const Screen* lastShown = nullptr;
  std::uint64_t lastGeneration = 0;
  int lastCursorRow = 0;
  int lastCursorColumn = 0;
  bool lastCursorVisible = false;
  int cursorShown = -1;                    // 1 shown, 0 hidden, -1 not known
  std::optional<TerminalPainter> painter;  // what the screens send; made at the first full redraw
  bool tooSmall = false;
  ShownClock shownClock;  // stands still while the notice hides the screen or the program is stopped

  codec::KeyDecoder keyDecoder;                           // the terminal's bytes, as they come, into keys
  std::deque<Key> keys;                                   // keys decoded and not yet taken
  std::chrono::steady_clock::time_point inputLookedAt{};  // when the input was last looked at
  bool inputBlocks = true;  // a read of the terminal sleeps until bytes come (false: polled for)

  // Signals: acts on what the handlers noted. Throws ProgramInterrupted when the program is to end.
  void serviceEvents();
  void suspend();

  // The terminal's modes and the terminal's own settings, taken at the start and after a stop, given
  // back at the end and before a stop.
  void prepareModes();
  void takeTerminal();
  void giveTerminalBack(bool atEnd);

  // Drawing.
  void setUpColours();
  void takeSize();
  void redrawAll();
  void render();
  void drawNotice();
  void setCursor(bool visible);
  void ringBell() const;
  // Before the terminal is handed back: on a terminal without an alternate screen, the cursor below
  // what the screen shows, where the shell goes on.
  void leaveScreen() const;

  // The keyboard.
  void startKeyboard();
  bool readTerminal(std::chrono::steady_clock::time_point since);
  void readUntilInput();
  void lookAtInput(std::optional<std::chrono::steady_clock::duration> waitFor);
  void takeKeys();
  bool awaitKey(std::optional<double> timeoutSeconds);

  // The end, and a stop: the last row of what the terminal shows with something on it (0: none).
  int lastMarkedRow() const;
  void printFinalScreen() const;
};

[[noreturn]] void throwTerminalFailure(const std::string& detail);

}  // namespace stavorix::platform
