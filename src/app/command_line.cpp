// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/command_line.h"

#include <getopt.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/build_info.h"
#include "host/files/host_files.h"
#include "practice/log_line.h"
#include "practice/notes.h"

namespace stavorix::app {
namespace {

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
  sinceOption,
  goalOption,
  classOption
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
    {"goal", required_argument, goalOption, "SECONDS",
     "the speed goal of practice and the report: a note is\n"
     "weak when its median time is above it (0.5 to 30,\n"
     "default 2.5: 24 notes a minute)"},
    {"report", no_argument, reportOption, nullptr,
     "print what the log shows: per quiz the notes mastered\n"
     "and what to practise next, each note's level, the last\n"
     "days; then exit"},
    {"class", no_argument, classOption, nullptr,
     "with --report: a row per student of the class directory\n"
     "(its folder answers/), the class's weakest notes"},
    {"csv", no_argument, csvOption, nullptr, "the report as CSV"},
    {"since", required_argument, sinceOption, "DATE", "the report from that day on (UTC, YYYY-MM-DD)"},
    {"help", no_argument, helpOption, nullptr, "show this help and exit"},
    {"version", no_argument, versionOption, nullptr, "show the version and exit"},
};

// Where the score files are when neither -d nor $STAVORIX_DIR says.
constexpr platform::DataHome dataHome =
    keepsDataInUserHome ? platform::DataHome::userDataHome : platform::DataHome::workingDirectory;

// Nothing is left to tell the user when a complaint cannot be written, so the counts the printing
// functions return go unread; whether stdout took everything is asked once, at its flush.
void printUsage() {
  (void)std::printf(
      "Usage: stavorix [-d DIR]\n"
      "       stavorix [-d DIR] [--log FILE] [--practice|--notes LIST] [--goal SECONDS]\n"
      "       stavorix [-d DIR] --report [--log FILE | --class] [--csv] [--since DATE]\n"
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
  (void)std::printf("\n%s", keepsDataInUserHome
                                ? "The score files are kept in DIR, else in $STAVORIX_DIR, else in\n"
                                  "$XDG_DATA_HOME/stavorix (~/.local/share/stavorix without XDG_DATA_HOME).\n"
                                : "The score files are kept in DIR, else in $STAVORIX_DIR, else in the\n"
                                  "working directory.\n");
  (void)std::printf(
      "INSTRUCT.DOC is read from there, else from the copy installed with the program;\n"
      "to read the instructions without a printer:\n"
      "  less %s/INSTRUCT.DOC\n",
      installedDataDirectory);
  (void)std::printf(
      "Without --log the answer log is answers/LOGIN.csv in a class directory (a data\n"
      "directory others may write in, with a folder answers/), else\n"
      "$XDG_STATE_HOME/stavorix/answers.csv (~/.local/state/stavorix/answers.csv);\n"
      "only --practice and --report use it.\n");
}

void printVersion() {
  (void)std::printf(
      "stavorix %s\n"
      "Copyright (C) %s the STAVORIX developers.\n"
      "License GPLv3+: GNU GPL version 3 or later <https://gnu.org/licenses/gpl.html>.\n"
      "This is free software: you are free to change and redistribute it.\n"
      "There is NO WARRANTY, to the extent permitted by law.\n",
      programVersion, copyrightYears);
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

// --goal: seconds from 0.5 to 30, in hundredths.
std::optional<std::int64_t> readGoal(const char* text) {
  char* end = nullptr;
  const double seconds = std::strtod(text, &end);
  if (end == text || *end != '\0' || !std::isfinite(seconds) || seconds < 0.5 || seconds > 30)
    return std::nullopt;
  return std::llround(seconds * 100);
}

// The value of --log, --goal, --notes or --since taken into the command line; what is wrong with it,
// or empty.
std::string takeValue(CommandLine& line, int option, const char* value) {
  switch (option) {
    case logOption:
      // Two logs cannot both be the one: a class's logs are read with --class.
      if (line.logPath) return "--log may be given only once";
      line.logPath = value;
      return {};
    case goalOption:
      line.goalHundredths = readGoal(value);
      if (!line.goalHundredths)
        return "--goal: '" + std::string(value) + "' is no number of seconds from 0.5 to 30";
      return {};
    case notesOption: {
      practice::NoteListReading reading = practice::readNoteList(value);
      if (!reading.refused.empty()) {
        return "--notes: '" + reading.refused +
               "' is no note of the treble or bass quiz (pitches such as C4,G4,F5, or lines, spaces or "
               "ledger)";
      }
      line.notes = std::move(reading.choice);
      line.practice = true;
      return {};
    }
    default:
      line.sinceDay = practice::readDay(value);
      if (!line.sinceDay) return "--since: '" + std::string(value) + "' is no date of the form YYYY-MM-DD";
      return {};
  }
}

// Options given together that do not go together; empty when they do.
std::string whatDoesNotGoTogether(const CommandLine& line) {
  if (line.report && line.practice)
    return "--report takes only -d, --log, --class, --csv, --goal and --since";
  if (!line.report && (line.csv || line.sinceDay || line.classReport)) {
    return "--csv, --since and --class go with --report";
  }
  if (line.classReport && line.logPath) return "--class reads every log of the class: it takes no --log";
  if (line.goalHundredths && !line.report && !line.practice) {
    return "--goal goes with --practice, --notes or --report";
  }
  return {};
}

}  // namespace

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
  line.directories.installedDocs = installedDataDirectory;
  std::optional<std::string>& directory = line.directory;
  opterr = 0;  // the complaints are the program's own, one line each
  int found = 0;
  while ((found = getopt_long(argc, argv, letters.c_str(), options.data(), nullptr)) != -1) {
    switch (found) {
      case 'd': directory = optarg; break;
      case logOption:
      case goalOption:
      case notesOption:
      case sinceOption: {
        const std::string complaint = takeValue(line, found, optarg);
        if (!complaint.empty()) {
          line.exitStatus = refuse(complaint);
          return line;
        }
        break;
      }
      case classOption: line.classReport = true; break;
      case practiceOption: line.practice = true; break;
      case reportOption: line.report = true; break;
      case csvOption: line.csv = true; break;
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
  const std::string complaint = whatDoesNotGoTogether(line);
  if (!complaint.empty()) {
    line.exitStatus = refuse(complaint);
    return line;
  }
  // A student's report looks for a class directory only where one may be: given by -d or
  // $STAVORIX_DIR, or the working directory; the data home is the user's own.
  // NOLINTNEXTLINE(concurrency-mt-unsafe): read before anything runs
  const char* variable = std::getenv("STAVORIX_DIR");
  const bool given = directory || (variable != nullptr && variable[0] != '\0');
  const bool ownReport = line.report && !line.classReport;
  if (ownReport && (line.logPath || (!given && keepsDataInUserHome))) return line;
  // The directory is checked now rather than at the first score file, which would only show the
  // error screen once the title had been left.
  const platform::DataDirectory data = platform::findDataDirectory(directory, dataHome, [](const char* name) {
    return std::getenv(name);
  });  // NOLINT(concurrency-mt-unsafe)
  // Without -d, a student's report that finds no data directory reads the default log.
  if (!data.problem.empty() && ownReport && !directory) return line;
  if (!data.problem.empty()) {
    (void)std::fprintf(stderr, "stavorix: %s\n", data.problem.c_str());
    line.exitStatus = data.exitStatus;
    return line;
  }
  line.directories.data = data.path;
  return line;
}

}  // namespace stavorix::app
