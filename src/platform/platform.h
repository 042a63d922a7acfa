// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The host as the program sees it: the terminal, the keyboard, the clock, the speaker, files and the
// printer. The real host implements it with ncursesw, ALSA, POSIX files and CUPS; tests replace it
// with a scripted fake.

#include <optional>

#include "platform/files.h"
#include "platform/key.h"
#include "platform/printer.h"
#include "platform/screen.h"

namespace stavorix::platform {

class Platform {
 public:
  virtual ~Platform() = default;

  // Brings the terminal in line with the screen model.
  virtual void show(const Screen& screen) = 0;

  // The next key. With a timeout (seconds, 0 for none pending), returns nullopt when no key came in
  // that time; without one, waits as long as it takes. Never spins: it sleeps until a key or the end
  // of the timeout. Timeouts run on shownSeconds(): none ends while the screen is hidden (a timeout
  // of 0 still returns at once).
  virtual std::optional<Key> nextKey(std::optional<double> timeoutSeconds) = 0;

  // Sleeps until a key is pending or the timeout (seconds) has passed, and says whether one is. The key
  // is not taken: the next nextKey() returns it.
  virtual bool waitForKey(double timeoutSeconds) = 0;

  // Seconds since local midnight.
  virtual double secondsSinceMidnight() = 0;

  // Seconds for which the screen has been in view: monotonic, moved by no change of the time of day,
  // and standing still while the screen is hidden (a window too small for it, the program
  // suspended). Answers are timed on it.
  virtual double shownSeconds() = 0;

  // Sounds queue and play one after another, each in full; these calls do not wait for them.
  virtual void beep() = 0;
  // A tone of the frequency in hertz for a number of clock ticks (18.2 a second).
  virtual void tone(float hertz, float ticks) = 0;

  // The program ends: sounds still queued play on for a moment, unless it ends at once (a break or a
  // signal), when they are dropped.
  virtual void endProgram(bool atOnce) { (void)atOnce; }

  virtual FileSystem& files() = 0;
  virtual LinePrinter& printer() = 0;
};

}  // namespace stavorix::platform
