// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The bounds of one call on the print server.

#include "host/backend_only.h"

#include <chrono>
#include <exception>

#include "platform/printer.h"

namespace stavorix::platform {

// What the waits of one call on the server go by. libcups waits in steps and asks after each one
// whether to go on; it is C, so nothing may be thrown through it.
struct ServerWait {
  using Clock = std::chrono::steady_clock;
  Clock::time_point ends{};
  LinePrinter::StopCheck stopWanted;  // empty: nothing to ask
  bool heedEndSignals = true;         // false for the last words of a program that is ending
  bool stopped = false;               // the call was given up because stopWanted said so
  std::exception_ptr failure;         // what stopWanted threw, passed on once libcups has returned

  // The next call may wait `seconds` from now.
  void allow(double seconds);
  // Whether the call is to go on waiting.
  bool goOn();
};

}  // namespace stavorix::platform
