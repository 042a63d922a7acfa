// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The real terminal, driven through its terminfo description: draws the screen model, reads the
// keyboard, rings the bell.

#include "host/backend_only.h"

#include <memory>
#include <optional>

#include "platform/key.h"
#include "platform/screen.h"

namespace stavorix::platform {

class TerminalSignals;

class HostTerminal {
 public:
  // Takes over the terminal; throws PlatformError{terminalFailure, terminal} when stdin or stdout is
  // not a terminal or the program cannot drive it.
  HostTerminal();
  ~HostTerminal();
  HostTerminal(const HostTerminal&) = delete;
  HostTerminal& operator=(const HostTerminal&) = delete;
  HostTerminal(HostTerminal&&) = delete;
  HostTerminal& operator=(HostTerminal&&) = delete;

  // Brings the terminal in line with the model; only cells that changed are sent.
  void show(const Screen& screen);
  // The next key; nullopt when none came before the timeout. Throws ProgramInterrupted when the
  // program is told to end (Ctrl-C, SIGTERM, SIGHUP).
  std::optional<Key> nextKey(std::optional<double> timeoutSeconds);
  // Sleeps until a key is pending or the timeout passes; the key stays for nextKey().
  bool waitForKey(double timeoutSeconds);
  // The terminal's bell, for hosts without a sound device; rung by the program's own thread.
  void bell();
  // Seconds for which the screen has been in view: the clock stands still while the too-small
  // notice hides it and while the program is suspended. Timed waits run on it.
  double shownSeconds() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
  std::unique_ptr<TerminalSignals> signals_;
};

}  // namespace stavorix::platform
