// The program's entry: the command line, then the program in the terminal.

#include <getopt.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "app/build_info.h"
#include "app/program.h"
#include "host/answer_log_file.h"
#include "host/host_platform.h"
#include "host/report_output.h"
#include "platform/console.h"
#include "platform/failure.h"
#include "practice/log_line.h"
#include "practice/practice_session.h"
#include "practice/report.h"

namespace {

using namespace stavorix;

// The exit status of a command line the program cannot use.
constexpr int badCommandLine = 2;

// Nothing is left to tell the user when the help or a complaint cannot be written, so the counts
// the printing functions return go unread.
void printUsage(std::FILE* to) {
  (void)std::fprintf(to,
                     "Usage: stavorix [-d DIR]\n"
                     "       stavorix [-d DIR] [--log FILE] [--practice] [--notes LIST]\n"
                     "       stavorix --report [--log FILE] [--csv] [--since YYYY-MM-DD]\n"
                     "Learn to read music notes against the clock, in a terminal of 80x24 or more.\n"
                     "\n"
                     "  -d, --directory DIR  keep the score files in DIR and look for INSTRUCT.DOC there\n"
                     "                       first (default: the working directory)\n"
                     "      --log FILE       append a line for every question answered to FILE (CSV)\n"
                     "      --practice       practice runs: every note once per run, weak notes twice,\n"
                     "                       answers logged, scores never ranked\n"
                     "      --notes LIST     practice only these notes in the clef quizzes: pitches such\n"
                     "                       as C4,G4,F5, or lines, spaces or ledger (implies --practice)\n"
                     "      --report         print what the log shows: notes asked, right at the first\n"
                     "                       try, median seconds, what they were taken for; then exit\n"
                     "      --csv            the report as CSV\n"
                     "      --since DATE     the report from that day on (UTC)\n"
                     "      --help           show this help and exit\n"
                     "      --version        show the version and exit\n"
                     "\n"
                     "Without --log the log is $XDG_STATE_HOME/stavorix/answers.csv\n"
                     "(~/.local/state/stavorix/answers.csv); only --practice and --report use it.\n"
                     "The instructions are also installed as %s/INSTRUCT.DOC.\n",
                     app::installedDocDirectory);
}

int refuse(const char* what) {
  (void)std::fprintf(stderr, "stavorix: %s\n", what);
  printUsage(stderr);
  return badCommandLine;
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
  static const option options[] = {
      {"directory", required_argument, nullptr, 'd'},     {"log", required_argument, nullptr, logOption},
      {"practice", no_argument, nullptr, practiceOption}, {"notes", required_argument, nullptr, notesOption},
      {"report", no_argument, nullptr, reportOption},     {"csv", no_argument, nullptr, csvOption},
      {"since", required_argument, nullptr, sinceOption}, {"help", no_argument, nullptr, helpOption},
      {"version", no_argument, nullptr, versionOption},   {nullptr, 0, nullptr, 0},
  };
  CommandLine line;
  line.directories.installedDocs = app::installedDocDirectory;
  int option = 0;
  // getopt_long says itself what was wrong with an option it does not know.
  while ((option = getopt_long(argc, argv, "d:", options, nullptr)) != -1) {
    switch (option) {
      case 'd': line.directories.data = optarg; break;
      case logOption: line.logPath = optarg; break;
      case practiceOption: line.practice = true; break;
      case notesOption: {
        practice::NoteListReading reading = practice::readNoteList(optarg);
        if (!reading.refused.empty()) {
          line.exitStatus =
              refuse(("--notes: '" + reading.refused + "' is no note of the treble or bass quiz").c_str());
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
              refuse(("--since: '" + std::string(optarg) + "' is no date of the form YYYY-MM-DD").c_str());
          return line;
        }
        break;
      case helpOption:
        printUsage(stdout);
        line.exitStatus = 0;
        return line;
      case versionOption:
        (void)std::printf("stavorix %s\n", app::programVersion);
        line.exitStatus = 0;
        return line;
      default:
        printUsage(stderr);
        line.exitStatus = badCommandLine;
        return line;
    }
  }
  if (optind < argc) {
    line.exitStatus = refuse(("unexpected argument '" + std::string(argv[optind]) + "'").c_str());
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
  const std::string& directory = line.directories.data;
  struct stat info {};
  const char* why = nullptr;
  if (::stat(directory.c_str(), &info) != 0) {
    why = std::strerror(errno);
  } else if (!S_ISDIR(info.st_mode)) {
    why = "not a directory";
  }
  if (why != nullptr) {
    (void)std::fprintf(stderr, "stavorix: cannot keep the score files in '%s': %s\n", directory.c_str(), why);
    line.exitStatus = badCommandLine;
  }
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
    // The host's destructor gives the terminal back as it was found.
  } catch (const platform::PlatformError& failure) {
    (void)std::fprintf(stderr, "stavorix: %s\n", failure.what());
    return 1;
  }
  // Told once the terminal is given back: the quiz itself went on regardless.
  if (log && !log->failure().empty()) {
    (void)std::fprintf(stderr, "stavorix: could not write the answer log '%s': %s (%d %s not logged)\n",
                       log->path().c_str(), log->failure().c_str(), log->linesLost(),
                       log->linesLost() == 1 ? "answer" : "answers");
  }
  return status;
}
