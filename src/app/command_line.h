// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The command line, read before the terminal is taken: the options, --help and --version, and the
// complaints about a command line the program cannot use.

#include <cstdint>
#include <optional>
#include <string>

#include "host/host_platform.h"
#include "practice/notes.h"

namespace stavorix::app {

struct CommandLine {
  platform::HostDirectories directories;
  std::optional<std::string> directory;  // -d
  std::optional<std::string> logPath;    // --log
  bool practice = false;                 // --practice, or --notes
  practice::NoteChoice notes;
  bool report = false;
  bool csv = false;
  bool classReport = false;  // --class
  std::optional<std::int64_t> sinceDay;
  std::optional<std::int64_t> goalHundredths;  // --goal
  // Set when the program is not to run: the status to exit with.
  int exitStatus = -1;
};

// The options of argv and the data directory they give. --help and --version are printed here, and a
// command line the program cannot use is told in one line on stderr; both set `exitStatus`.
CommandLine readCommandLine(int argc, char** argv);

}  // namespace stavorix::app
