// The program's entry: the command line, then the program in the terminal.

#include <getopt.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "app/build_info.h"
#include "app/program.h"
#include "host/host_platform.h"
#include "platform/console.h"
#include "platform/failure.h"

namespace {

using namespace stavorix;

// The exit status of a command line the program cannot use.
constexpr int badCommandLine = 2;

// Nothing is left to tell the user when the help or a complaint cannot be written, so the counts
// the printing functions return go unread.
void printUsage(std::FILE* to) {
  (void)std::fprintf(to,
                     "Usage: stavorix [-d DIR]\n"
                     "Learn to read music notes against the clock, in a terminal of 80x24 or more.\n"
                     "\n"
                     "  -d, --directory DIR  keep the score files in DIR and look for INSTRUCT.DOC there\n"
                     "                       first (default: the working directory)\n"
                     "      --help           show this help and exit\n"
                     "      --version        show the version and exit\n"
                     "\n"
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
  // Set when the program is not to run: the status to exit with.
  int exitStatus = -1;
};

CommandLine readCommandLine(int argc, char** argv) {
  enum : int { helpOption = 256, versionOption };
  static const option options[] = {
      {"directory", required_argument, nullptr, 'd'},
      {"help", no_argument, nullptr, helpOption},
      {"version", no_argument, nullptr, versionOption},
      {nullptr, 0, nullptr, 0},
  };
  CommandLine line;
  line.directories.installedDocs = app::installedDocDirectory;
  int option = 0;
  // getopt_long says itself what was wrong with an option it does not know.
  while ((option = getopt_long(argc, argv, "d:", options, nullptr)) != -1) {
    switch (option) {
      case 'd': line.directories.data = optarg; break;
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

}  // namespace

int main(int argc, char** argv) {
  const CommandLine line = readCommandLine(argc, argv);
  if (line.exitStatus >= 0) return line.exitStatus;

  int status = 0;
  std::string fileFailure;
  try {
    auto host = platform::makeHostPlatform(line.directories);
    platform::Console console(*host);
    try {
      app::runProgram(console);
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
  }
  // The error screen gave only its numbers; what failed last, and why, is said once the terminal is
  // given back.
  if (!fileFailure.empty()) (void)std::fprintf(stderr, "stavorix: %s\n", fileFailure.c_str());
  return status;
}
