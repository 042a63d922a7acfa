// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The console services every screen uses: the text screen, the keyboard, the clock, random numbers
// and the speaker. Screens print into the screen model; it reaches the terminal before every wait for
// input.

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <string_view>

#include "platform/key.h"
#include "platform/platform.h"
#include "platform/screen.h"

namespace stavorix::platform {

class Console {
 public:
  explicit Console(Platform& host) : host_(host) {}

  Screen& screen() { return screen_; }
  const Screen& screen() const { return screen_; }

  // --- Text screen. Text arguments are UTF-8 (the program's own texts); the *Cp437 forms take bytes
  // as stored in files and typed names.
  void clear() { screen_.clear(); }
  void setColour(int foreground, int background = 0);
  void locate(int row, int column) { screen_.locate(row, column); }
  void print(std::string_view utf8);
  void printLine(std::string_view utf8 = {});
  void printCp437(std::string_view cp437) { screen_.write(cp437); }
  void printLineCp437(std::string_view cp437);
  void tab(int column) { screen_.tab(column); }
  // A number in the console number format: " 5 ", "-500 ".
  void printNumber(float value);

  // --- Keyboard.
  // The next key if one is pending, else nullopt.
  std::optional<Key> readKeyNoWait();
  // The next key within the timeout (seconds), else nullopt; sleeps until one or the other.
  std::optional<Key> readKeyWithin(double timeoutSeconds);
  // Waits for one key; nothing is echoed.
  Key waitKey();
  // Shows the screen and pauses for the given seconds, or less if a key comes; the key is left for the
  // next read. True when a key is pending.
  bool pauseUnlessKey(double seconds);
  // Writes the prompt at the cursor, echoes the typed line with Backspace editing, and returns it (as
  // CP437 bytes) on Enter, moving to column 1 of the next row.
  std::string inputText(std::string_view promptUtf8);
  // The same for a number: an empty entry gives 0; one that is not a number is erased and asked for
  // again in place.
  float inputNumber(std::string_view promptUtf8);

  // --- Clock: seconds since midnight.
  float clock() { return static_cast<float>(host_.secondsSinceMidnight()); }
  // Seconds for which the screen has been in view (see Platform::shownSeconds), for timing answers.
  // In double precision: after days of running a single-precision reading no longer tells the
  // hundredths apart, so answers take the difference of two readings before anything is rounded.
  double shownClock() { return host_.shownSeconds(); }

  // --- Random numbers.
  void reseed(float seed);
  // Uniform, at least 0 and below 1.
  float random();

  // --- Speaker.
  void beep() { host_.beep(); }
  void tone(float hertz, float ticks) { host_.tone(hertz, ticks); }

  FileSystem& files() { return host_.files(); }
  LinePrinter& printer() { return host_.printer(); }

  // Sends the screen model to the terminal. Done by every wait for input; screens need not call it.
  void show() { host_.show(screen_); }

 private:
  // Echoed line input; returns the typed bytes when Enter ends it.
  std::string editLine();

  Platform& host_;
  Screen screen_;
  // NOLINTNEXTLINE(cert-msc32-c,cert-msc51-cpp): the main menu reseeds it from the clock each time
  std::mt19937 random_{0};
};

// The longest line an entry takes.
inline constexpr std::size_t maxInputLength = 255;
// The last row an entry writes on; past its end a character is refused with a beep.
inline constexpr int lastEntryRow = 24;

}  // namespace stavorix::platform
