// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The one failure type of the program: an operation of the host (a file, the printer, the terminal)
// that was refused. It carries two numbers that the error screen shows: what went wrong and where.

#include <stdexcept>
#include <string>

namespace stavorix::platform {

// What went wrong. Shown on the error screen as "Error <code> has occurred in <place> ."
enum class FailureCode : int {
  fileNotFound = 1,     // a file to be read does not exist
  accessDenied = 2,     // the system refused access to a file or its directory
  diskFull = 3,         // no room left on the device
  deviceError = 4,      // an input/output error of the device
  notAFile = 5,         // a directory or device stands where a file belongs
  badFileName = 6,      // a name the system cannot use
  printerNotReady = 7,  // no printer, or the print server does not answer
  printerRefused = 8,   // the printer or its server refused the job or a line
  terminalFailure = 9,  // the terminal could not be set up or driven
  otherFailure = 10,    // any other refusal of the system
};

// Where it went wrong: the operation that failed.
enum class FailurePlace : int {
  recordFileOpen = 1,
  recordRead = 2,
  recordWrite = 3,
  fileClose = 4,
  textFileOpen = 5,
  textFileRead = 6,
  printerOpen = 7,
  printerLine = 8,
  printerFinish = 9,
  terminal = 10,
};

class PlatformError : public std::runtime_error {
 public:
  PlatformError(FailureCode code, FailurePlace place, const std::string& detail = {})
      : std::runtime_error(detail.empty() ? "platform failure" : detail), code_(code), place_(place) {}
  FailureCode code() const { return code_; }
  FailurePlace place() const { return place_; }

 private:
  FailureCode code_;
  FailurePlace place_;
};

}  // namespace stavorix::platform

namespace stavorix::platform {

// Thrown out of a wait for input when the program is told to end at once (Ctrl-C, SIGTERM, SIGHUP).
// It is no failure: nothing catches it but the program's entry, which restores the terminal and ends.
struct ProgramInterrupted {
  int signal;
};

}  // namespace stavorix::platform
