// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The printer: one job per printout, a line at a time. Every refusal throws PlatformError. A job
// ends in one of two ways: finishJob() (the printer has taken all of it), or cancelJob() (nothing of
// it is printed), after a stop or a failure.

#include <functional>
#include <string_view>

namespace stavorix::platform {

class LinePrinter {
 public:
  // Asked again and again (every few tens of milliseconds) while the printer keeps a call waiting;
  // true gives the call up, which then throws Stopped.
  using StopCheck = std::function<bool()>;
  // Thrown by a call given up because the stop check said so. No failure: the job is to be
  // cancelled, and no failure handler may take it for one.
  struct Stopped {};

  virtual ~LinePrinter() = default;
  // Begins a job on the default printer; `stopWanted` is asked during its waits until it ends.
  virtual void startJob(StopCheck stopWanted) = 0;
  // Sends one line (CP437 bytes) followed by CR LF. The printer may gather lines and pass them on
  // together; what it has gathered reaches the printer at the latest when the job is finished.
  virtual void printLine(std::string_view cp437) = 0;
  // Sends a part of a line that goes on (CP437 bytes), without a line end: a long line goes in parts,
  // the last of them by printLine().
  virtual void printPart(std::string_view cp437) = 0;
  // Ends the job with the lines sent so far; returns once the printer has taken all of it. Does
  // nothing when no job is open.
  virtual void finishJob() = 0;
  // Takes the job back, so that nothing of it stays queued or prints: after a stop, or after a call
  // of the job failed. Waits for the printer only a moment after a stop, and within the printer's
  // own limit after a failure. Does nothing when there is no job.
  virtual void cancelJob() noexcept = 0;
};

}  // namespace stavorix::platform
