// SPDX-License-Identifier: GPL-3.0-or-later
// The program's entry: the command line, then the program in the terminal.

#include <getopt.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <memory>
#include <new>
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
    app::keepsDataInUserHome ? platform::DataHome::userDataHome : platform::DataHome::workingDirectory;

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

// --goal: seconds from 0.5 to 30, in hundredths.
std::optional<std::int64_t> readGoal(const char* text) {
  char* end = nullptr;
  const double seconds = std::strtod(text, &end);
  if (end == text || *end != '\0' || !std::isfinite(seconds) || seconds < 0.5 || seconds > 30)
    return std::nullopt;
  return std::llround(seconds * 100);
}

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
  if (ownReport && (line.logPath || (!given && app::keepsDataInUserHome))) return line;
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
LogChoice chooseAnswerLog(const std::optional<std::string>& logOption, const std::string& dataDirectory) {
  if (logOption) return {*logOption, false, platform::LogSharing::personal, {}};
  const std::string folder = platform::classAnswersFolder(dataDirectory);
  if (folder.empty()) return {platform::defaultAnswerLogPath(), true, platform::LogSharing::personal, {}};
  const passwd* user = ::getpwuid(::getuid());  // NOLINT(concurrency-mt-unsafe): one thread here
  if (user == nullptr || user->pw_name == nullptr || user->pw_name[0] == '\0' ||
      std::string(user->pw_name).find('/') != std::string::npos) {
    LogChoice choice;
    choice.problem = "no login name for user " + std::to_string(::getuid()) +
                     " in the password database, for the class log in " + folder;
    return choice;
  }
  return {folder + "/" + user->pw_name + ".csv", false, platform::LogSharing::classLog, {}};
}

// The lines of the log that could not be read, told on stderr: the CSV stays a table.
void tellUnreadable(const std::string& whose, std::int64_t unreadable) {
  if (unreadable == 0) return;
  const bool one = unreadable == 1;
  (void)std::fprintf(stderr, "stavorix: %s%lld %s of the log could not be read and %s skipped\n",
                     whose.c_str(), static_cast<long long>(unreadable), one ? "line" : "lines",
                     one ? "was" : "were");
}

// One log read into the report; false, with a line on stderr, when the file is missing or cannot be
// read. An empty file is a log without answers.
bool readIntoReport(const std::string& path, practice::Report& report) {
  std::string why;
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 && errno == ENOENT) {
    why = std::strerror(ENOENT);
  } else if (platform::readLogFile(
                 path, [&report](std::string_view text) { report.addLine(text); }, why)) {
    return true;
  }
  (void)std::fprintf(stderr, "stavorix: cannot read the answer log '%s': %s\n", path.c_str(), why.c_str());
  return false;
}

int printText(const std::string& text) {
  (void)std::fwrite(text.data(), 1, text.size(), stdout);
  return std::fflush(stdout) == 0 ? 0 : 1;
}

// The report of one log: no terminal needed.
int printReport(const CommandLine& line) {
  const LogChoice log = chooseAnswerLog(line.logPath, line.directories.data);
  if (!log.problem.empty()) {
    (void)std::fprintf(stderr, "stavorix: %s\n", log.problem.c_str());
    return 1;
  }
  practice::Report report(line.sinceDay, line.goalHundredths.value_or(practice::defaultGoalHundredths));
  if (!readIntoReport(log.path, report)) return 1;
  const int status = printText(line.csv ? report.csv() : report.text(platform::standardOutputTakesColour()));
  if (line.csv) tellUnreadable("", report.unreadable());
  return status;
}

// The report of a class: every answers/*.csv of the class directory, one student each.
int printClassReport(const CommandLine& line) {
  const std::string folder = platform::classAnswersFolder(line.directories.data);
  if (folder.empty()) {
    (void)std::fprintf(
        stderr,
        "stavorix: %s is no class directory: it must be one others may write in, with a folder "
        "answers/\n",
        line.directories.data.c_str());
    return 1;
  }
  std::vector<std::filesystem::path> logs;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    // A link is nobody's log: in a folder the whole class writes in it could lead anywhere.
    if (entry.path().extension() == ".csv" && !entry.is_symlink(error)) logs.push_back(entry.path());
  }
  if (error) {
    (void)std::fprintf(stderr, "stavorix: cannot read the folder '%s': %s\n", folder.c_str(),
                       error.message().c_str());
    return 1;
  }
  std::sort(logs.begin(), logs.end());
  int status = 0;
  practice::ClassReport classReport;
  for (const auto& log : logs) {
    practice::Report report(line.sinceDay, line.goalHundredths.value_or(practice::defaultGoalHundredths));
    if (!readIntoReport(log.string(), report)) {
      status = 1;
      continue;
    }
    const std::string login = log.stem().string();
    classReport.addStudent(login, report);
    tellUnreadable(login + ": ", report.unreadable());
  }
  const int printed = printText(line.csv ? classReport.csv() : classReport.text());
  return status != 0 ? status : printed;
}

// The report, whichever it is; running out of memory is one line and status 1, never an abort.
int printAnyReport(const CommandLine& line) {
  try {
    return line.classReport ? printClassReport(line) : printReport(line);
  } catch (const std::bad_alloc&) {
    (void)std::fprintf(stderr, "stavorix: out of memory while making the report\n");
  } catch (const std::exception& failure) {
    (void)std::fprintf(stderr, "stavorix: the report stopped: %s\n", failure.what());
  }
  return 1;
}

int runCommandLine(int argc, char** argv) {
  const CommandLine line = readCommandLine(argc, argv);
  if (line.exitStatus >= 0) return line.exitStatus;
  if (line.report) return printAnyReport(line);

  // The answer log, kept only when asked for: by --log, or by a practice run.
  std::unique_ptr<platform::FileAnswerLog> log;
  if (line.logPath || line.practice) {
    const LogChoice choice = chooseAnswerLog(line.logPath, line.directories.data);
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
