#pragma once
// The printer: one job per printout, a line at a time. Every refusal throws PlatformError.

#include <string_view>

namespace stavorix::platform {

class LinePrinter {
 public:
  virtual ~LinePrinter() = default;
  // Begins a job on the default printer.
  virtual void startJob() = 0;
  // Sends one line (CP437 bytes) followed by CR LF; returns when the printer has taken it.
  virtual void printLine(std::string_view cp437) = 0;
  // Sends a part of a line that goes on (CP437 bytes), without a line end: a long line goes in parts,
  // the last of them by printLine(). Returns when the printer has taken it.
  virtual void printPart(std::string_view cp437) = 0;
  // Ends the job with the lines sent so far. Does nothing when no job is open.
  virtual void finishJob() = 0;
};

}  // namespace stavorix::platform
