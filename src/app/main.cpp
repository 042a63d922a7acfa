// SPDX-License-Identifier: GPL-3.0-or-later
// The program's entry: the command line, then the program in the terminal.

#include <getopt.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/build_info.h"
#include "app/program.h"
#include "host/files/host_files.h"
#include "host/host_platform.h"
#include "platform/console.h"
#include "platform/failure.h"
#include "practice/log_line.h"
#include "practice/practice_session.h"
#include "practice/report.h"

namespace {

using namespace stavorix;

// The exit status of a command line the program cannot use.
constexpr int badCommandLine = 2;

// The options without a one-letter form are numbered past every character.
enum : int {
  helpOption = 256,
  versionOption,
  logOption,
  practiceOption,
  notesOption,
  reportOption,
  csvOption,
  sinceOption
};

// One option: its long name, whether it takes an argument, its letter (or number above) and how
// --help describes it; `help` may hold several lines.
struct OptionInfo {
  const char* name;
  int hasArgument;
  int id;
  const char* argumentName;
  const char* help;
};

constexpr OptionInfo optionTable[] = {
    {"directory", required_argument, 'd', "DIR",
     "keep the score files in DIR and look for INSTRUCT.DOC\nthere first"},
    {"log", required_argument, logOption, "FILE", "append a line for every question answered to FILE (CSV)"},
    {"practice", no_argument, practiceOption, nullptr,
     "practice runs: every note once per run, weak notes twice,\nanswers logged, scores never ranked"},
    {"notes", required_argument, notesOption, "LIST",
     "practice only these notes in the clef quizzes:\npitches such as C4,G4,F5, or lines, spaces or ledger\n"
     "(implies --practice)"},
    {"report", no_argument, reportOption, nullptr,
     "print what the log shows: notes asked, right at the\nfirst try, median seconds, what they were taken "
     "for;\n"
     "then exit"},
    {"csv", no_argument, csvOption, nullptr, "the report as CSV"},
    {"since", required_argument, sinceOption, "DATE", "the report from that day on (UTC, YYYY-MM-DD)"},
    {"help", no_argument, helpOption, nullptr, "show this help and exit"},
    {"version", no_argument, versionOption, nullptr, "show the version and exit"},
};

// Where the score files are when neither -d nor $STAVORIX_DIR says.
constexpr platform::DataHome dataHome =
    app::keepsDataInUserHome ? platform::DataHome::userDataHome : platform::DataHome::workingDirectory;

// Nothing is left to tell the user when a complaint cannot be written, so the counts the printing
// functions return go unread; whether stdout took everything is asked once, at its flush.
void printUsage() {
  (void)std::printf(
      "Usage: stavorix [-d DIR]\n"
      "       stavorix [-d DIR] [--log FILE] [--practice] [--notes LIST]\n"
      "       stavorix --report [--log FILE] [--csv] [--since YYYY-MM-DD]\n"
      "Learn to read music notes against the clock, in a terminal of 80x24 or more.\n\n");
  for (const OptionInfo& info : optionTable) {
    std::string left = info.id < helpOption ? std::string("-") + static_cast<char>(info.id) + ", " : "    ";
    left += std::string("--") + info.name;
    if (info.argumentName != nullptr) left += std::string(" ") + info.argumentName;
    const std::string help = info.help;
    std::size_t from = 0;
    for (bool first = true; from <= help.size(); first = false) {
      std::size_t end = help.find('\n', from);
      if (end == std::string::npos) end = help.size();
      (void)std::printf("  %-19s  %s\n", first ? left.c_str() : "", help.substr(from, end - from).c_str());
      from = end + 1;
    }
  }
  (void)std::printf("\n%s", app::keepsDataInUserHome
                                ? "The score files are kept in DIR, else in $STAVORIX_DIR, else in\n"
                                  "$XDG_DATA_HOME/stavorix (~/.local/share/stavorix without XDG_DATA_HOME).\n"
                                : "The score files are kept in DIR, else in $STAVORIX_DIR, else in the\n"
                                  "working directory.\n");
  (void)std::printf(
      "INSTRUCT.DOC is read from there, else from the copy installed with the program;\n"
      "to read the instructions without a printer:\n"
      "  less %s/INSTRUCT.DOC\n",
      app::installedDataDirectory);
  (void)std::printf(
      "Without --log the answer log is $XDG_STATE_HOME/stavorix/answers.csv\n"
      "(~/.local/state/stavorix/answers.csv); only --practice and --report use it.\n");
}

void printVersion() {
  (void)std::printf(
      "stavorix %s\n"
      "Copyright (C) %s the STAVORIX developers.\n"
      "License GPLv3+: GNU GPL version 3 or later <https://gnu.org/licenses/gpl.html>.\n"
      "This is free software: you are free to change and redistribute it.\n"
      "There is NO WARRANTY, to the extent permitted by law.\n",
      app::programVersion, app::copyrightYears);
}

// The status after --help or --version: 1, with a word on stderr, when stdout did not take it all
// (a full disk, a closed pipe), so that a script does not take a cut text for the whole.
int finishStdout() {
  if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0) return 0;
  const int error = errno;
  (void)std::fprintf(stderr, "stavorix: write error: %s\n",
                     error != 0 ? std::strerror(error) : "output failed");
  return 1;
}

int refuse(const std::string& what) {
  (void)std::fprintf(stderr, "stavorix: %s\nTry 'stavorix --help' for more information.\n", what.c_str());
  return badCommandLine;
}

// What getopt_long found wrong with argv[optind - 1], said in one line.
std::string whatWasWrong(char** argv, int found) {
  const std::string argument = argv[optind - 1] != nullptr ? argv[optind - 1] : "";
  if (argument.rfind("--", 0) != 0) {
    const std::string letter(1, static_cast<char>(optopt));
    if (found == ':') return "option requires an argument -- '" + letter + "'";
    return "invalid option -- '" + letter + "'";
  }
  const std::string name = argument.substr(0, argument.find('='));
  if (found == ':') return "option '" + name + "' requires an argument";
  // A long option may be shortened as long as it names one option.
  int matches = 0;
  for (const OptionInfo& info : optionTable) {
    if (std::string("--").append(info.name).rfind(name, 0) == 0) ++matches;
  }
  if (matches > 1) return "option '" + name + "' is ambiguous";
  if (matches == 1) return "option '" + name + "' doesn't allow an argument";
  return "unrecognized option '" + name + "'";
}

struct CommandLine {
  platform::HostDirectories directories;
  std::optional<std::string> logPath;  // --log
  bool practice = false;               // --practice, or --notes
  practice::NoteChoice notes;
  bool report = false;
  bool csv = false;
  std::optional<std::int64_t> sinceDay;
  // Set when the program is not to run: the status to exit with.
  int exitStatus = -1;
};

CommandLine readCommandLine(int argc, char** argv) {
  std::vector<option> options;
  std::string letters = ":";  // a missing argument is told apart from an unknown option
  for (const OptionInfo& info : optionTable) {
    options.push_back({info.name, info.hasArgument, nullptr, info.id});
    if (info.id < helpOption) {
      letters += static_cast<char>(info.id);
      if (info.hasArgument == required_argument) letters += ':';
    }
  }
  options.push_back({nullptr, 0, nullptr, 0});

  CommandLine line;
  line.directories.installedDocs = app::installedDataDirectory;
  std::optional<std::string> directory;
  opterr = 0;  // the complaints are the program's own, one line each
  int found = 0;
  while ((found = getopt_long(argc, argv, letters.c_str(), options.data(), nullptr)) != -1) {
    switch (found) {
      case 'd': directory = optarg; break;
      case logOption: line.logPath = optarg; break;
      case practiceOption: line.practice = true; break;
      case notesOption: {
        practice::NoteListReading reading = practice::readNoteList(optarg);
        if (!reading.refused.empty()) {
          line.exitStatus =
              refuse("--notes: '" + reading.refused + "' is no note of the treble or bass quiz");
          return line;
        }
        line.notes = std::move(reading.choice);
        line.practice = true;
        break;
      }
      case reportOption: line.report = true; break;
      case csvOption: line.csv = true; break;
      case sinceOption:
        line.sinceDay = practice::readDay(optarg);
        if (!line.sinceDay) {
          line.exitStatus =
              refuse("--since: '" + std::string(optarg) + "' is no date of the form YYYY-MM-DD");
          return line;
        }
        break;
      case helpOption:
        printUsage();
        line.exitStatus = finishStdout();
        return line;
      case versionOption:
        printVersion();
        line.exitStatus = finishStdout();
        return line;
      default: line.exitStatus = refuse(whatWasWrong(argv, found)); return line;
    }
  }
  if (optind < argc) {
    line.exitStatus = refuse("unexpected argument '" + std::string(argv[optind]) + "'");
    return line;
  }
  if (line.report && line.practice) {
    line.exitStatus = refuse("--report takes only --log, --csv and --since");
    return line;
  }
  if (!line.report && (line.csv || line.sinceDay)) {
    line.exitStatus = refuse("--csv and --since go with --report");
    return line;
  }
  if (line.report) return line;
  // The directory is checked now rather than at the first score file, which would only show the
  // error screen once the title had been left.
  const platform::DataDirectory data = platform::findDataDirectory(directory, dataHome, [](const char* name) {
    return std::getenv(name);
  });  // NOLINT(concurrency-mt-unsafe)
  if (!data.problem.empty()) {
    (void)std::fprintf(stderr, "stavorix: %s\n", data.problem.c_str());
    line.exitStatus = data.exitStatus;
    return line;
  }
  line.directories.data = data.path;
  return line;
}

// The report: the log read a line at a time and printed; no terminal needed.
int printReport(const CommandLine& line) {
  const std::string path = line.logPath.value_or(platform::defaultAnswerLogPath());
  practice::Report report(line.sinceDay);
  std::string why;
  if (!platform::readLogFile(
          path, [&report](std::string_view text) { report.addLine(text); }, why)) {
    (void)std::fprintf(stderr, "stavorix: cannot read the answer log '%s': %s\n", path.c_str(), why.c_str());
    return 1;
  }
  const std::string text = line.csv ? report.csv() : report.text(platform::standardOutputTakesColour());
  (void)std::fwrite(text.data(), 1, text.size(), stdout);
  // The CSV stays a table: what could not be read is told on stderr.
  if (line.csv && report.unreadable() > 0) {
    const bool one = report.unreadable() == 1;
    (void)std::fprintf(stderr, "stavorix: %lld %s of the log could not be read and %s skipped\n",
                       static_cast<long long>(report.unreadable()), one ? "line" : "lines",
                       one ? "was" : "were");
  }
  return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const CommandLine line = readCommandLine(argc, argv);
  if (line.exitStatus >= 0) return line.exitStatus;
  if (line.report) return printReport(line);

  // The answer log, kept only when asked for: by --log, or by a practice run.
  std::unique_ptr<platform::FileAnswerLog> log;
  if (line.logPath) {
    log = std::make_unique<platform::FileAnswerLog>(*line.logPath);
  } else if (line.practice) {
    log = std::make_unique<platform::FileAnswerLog>(platform::defaultAnswerLogPath(), true);
  }
  std::unique_ptr<practice::PracticeSession> session;
  if (log || line.practice)
    session = std::make_unique<practice::PracticeSession>(log.get(), line.practice, line.notes);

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
