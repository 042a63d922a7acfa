// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The one writer to the terminal. Everything the program sends is gathered here and written without
// blocking, sleeping in one ppoll on the terminal and the signals' wake pipe while the terminal takes
// nothing (a terminal stopped with Ctrl-S, a window nobody reads). So an end signal is seen at once
// however stuck the terminal is, and the end gives up on a terminal that takes nothing rather than
// wait for it.

#include "host/backend_only.h"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace stavorix::platform {

class TerminalOutput {
 public:
  // How long the end goes on offering its last bytes to a terminal that takes none, once an end
  // signal has come.
  static constexpr std::chrono::milliseconds endGrace{50};

  // Throws PlatformError{terminalFailure, terminal}, naming what was short (a descriptor), when the
  // terminal cannot be opened for writing.
  TerminalOutput();
  ~TerminalOutput();
  TerminalOutput(const TerminalOutput&) = delete;
  TerminalOutput& operator=(const TerminalOutput&) = delete;
  TerminalOutput(TerminalOutput&&) = delete;
  TerminalOutput& operator=(TerminalOutput&&) = delete;

  // The terminal's own descriptor for writing (non-blocking when ownDescriptor()), and whether it
  // is one of our own or standard output, which is shared with the shell and so is made
  // non-blocking only for the moment of each write.
  int terminalDescriptor() const { return terminal_; }
  bool ownDescriptor() const { return ownDescriptor_; }

  // Adds bytes after what is waiting to be written.
  void add(std::string_view bytes);
  // Writes everything so far to the terminal, waiting while it takes nothing. Returns early, the
  // rest kept, when an end signal has come: the program ends at its next wait or drawing.
  void send();
  // The last bytes, at the end: waits for the terminal as send() does, but once an end signal has
  // come, only for endGrace more; what is left then is dropped. Returns whether all was written.
  bool finish();

 private:
  // One write of what is pending; false when the terminal took nothing for now.
  bool writeSome();
  // Sleeps until the terminal can take more, a signal comes, or `until` (nullopt: no limit); true
  // when the wake pipe was emptied on the way.
  bool waitWritable(std::optional<std::chrono::steady_clock::time_point> until);

  int terminal_ = -1;
  bool ownDescriptor_ = false;
  std::string pending_;
  std::optional<std::chrono::steady_clock::time_point> giveUpAt_;
};

// What errno says, as the messages of the program put it: "too many open files".
std::string errnoText(int error);

}  // namespace stavorix::platform
