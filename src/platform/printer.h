// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The printer: one job per printout, a line at a time. Every refusal throws PlatformError.

#include <functional>
#include <string_view>

namespace stavorix::platform {

class LinePrinter {
 public:
  // Asked again and again (every few tens of milliseconds) while the printer keeps a call waiting;
  // true gives the call up, which then fails like a printer that does not answer.
  using StopCheck = std::function<bool()>;

  virtual ~LinePrinter() = default;
  // Begins a job on the default printer; `stopWanted` is asked during its waits until it ends.
  virtual void startJob(StopCheck stopWanted) = 0;
  // Sends one line (CP437 bytes) followed by CR LF. The printer may gather lines and pass them on
  // together; what it has gathered reaches the printer at the latest when the job is finished.
  virtual void printLine(std::string_view cp437) = 0;
  // Sends a part of a line that goes on (CP437 bytes), without a line end: a long line goes in parts,
  // the last of them by printLine().
  virtual void printPart(std::string_view cp437) = 0;
  // Ends the job with the lines sent so far. After a failure of the job it takes the job back
  // instead, so that nothing of it stays queued. Does nothing when no job is open.
  virtual void finishJob() = 0;
};

}  // namespace stavorix::platform
