// SPDX-License-Identifier: GPL-3.0-or-later
// The program's entry: the command line (command_line.*), then a report (report_commands.*) or the
// program in the terminal.

#include <cstdio>
#include <exception>
#include <memory>
#include <new>
#include <string>

#include "app/command_line.h"
#include "app/program.h"
#include "app/report_commands.h"
#include "host/files/host_files.h"
#include "host/host_platform.h"
#include "platform/console.h"
#include "platform/failure.h"
#include "practice/level.h"
#include "practice/practice_session.h"

namespace {

using namespace stavorix;

int runCommandLine(int argc, char** argv) {
  const app::CommandLine line = app::readCommandLine(argc, argv);
  if (line.exitStatus >= 0) return line.exitStatus;
  if (line.report) return app::printAnyReport(line);

  // The answer log, kept only when asked for: by --log, or by a practice run.
  std::unique_ptr<platform::FileAnswerLog> log;
  if (line.logPath || line.practice) {
    const app::LogChoice choice = app::chooseAnswerLog(line.logPath, line.directories.data);
    if (!choice.problem.empty()) {
      (void)std::fprintf(stderr, "stavorix: %s\n", choice.problem.c_str());
      return 1;
    }
    log = std::make_unique<platform::FileAnswerLog>(choice.path, choice.makeDirectory, choice.sharing);
  }
  std::unique_ptr<practice::PracticeSession> session;
  if (log || line.practice) {
    session = std::make_unique<practice::PracticeSession>(
        log.get(), line.practice, line.notes, line.goalHundredths.value_or(practice::defaultGoalHundredths));
  }

  int status = 0;
  std::string fileFailure;
  try {
    auto host = platform::makeHostPlatform(line.directories);
    platform::Console console(*host);
    try {
      app::runProgram(console, {}, session.get());
      host->endProgram(false);
    } catch (const platform::ProgramInterrupted& interrupted) {
      host->endProgram(true);
      status = 128 + interrupted.signal;
    }
    fileFailure = host->files().lastFailure();
    // The host's destructor gives the terminal back as it was found.
  } catch (const platform::PlatformError& failure) {
    (void)std::fprintf(stderr, "stavorix: %s\n", failure.what());
    return 1;
  } catch (const std::exception& failure) {
    // Nothing the program expects, told once the host has given the terminal back.
    (void)std::fprintf(stderr, "stavorix: stopped by an unexpected failure: %s\n", failure.what());
    return 1;
  }
  // Told once the terminal is given back: the quiz itself went on regardless.
  if (log && !log->failure().empty()) {
    (void)std::fprintf(stderr, "stavorix: could not write the answer log '%s': %s (%d %s not logged)\n",
                       log->path().c_str(), log->failure().c_str(), log->linesLost(),
                       log->linesLost() == 1 ? "answer" : "answers");
  }
  // The error screen gave only its numbers; what failed last, and why, is said once the terminal is
  // given back.
  if (!fileFailure.empty()) (void)std::fprintf(stderr, "stavorix: %s\n", fileFailure.c_str());
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  // Running out of memory before the terminal is taken (the options, the report) is told in one
  // line, never an abort.
  try {
    return runCommandLine(argc, argv);
  } catch (const std::bad_alloc&) {
    (void)std::fprintf(stderr, "stavorix: out of memory\n");
    return 1;
  }
}
