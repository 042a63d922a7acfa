// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The answer log a run writes and the report reads, and the report commands: a student's report or a
// class's, printed on stdout without the terminal.

#include <optional>
#include <string>

#include "app/command_line.h"
#include "host/files/host_files.h"

namespace stavorix::app {

// Where the answers go, and where the report reads them.
struct LogChoice {
  std::string path;
  bool makeDirectory = false;  // the default log's directories, made when missing
  platform::LogSharing sharing =
      platform::LogSharing::personal;  // a student's log in a class directory: classLog
  std::string problem;                 // a line for stderr when no log can be chosen
};

// --log FILE; else in a class directory the student's own log, answers/LOGIN.csv with the login of
// the password database; else the default log.
LogChoice chooseAnswerLog(const std::optional<std::string>& logOption, const std::string& dataDirectory);

// The report of --report: a student's, or with --class a class's. Running out of memory is one line
// and status 1, never an abort.
int printAnyReport(const CommandLine& line);

}  // namespace stavorix::app
