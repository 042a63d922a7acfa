// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/report_commands.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "app/command_line.h"
#include "host/files/host_files.h"
#include "practice/class_report.h"
#include "practice/level.h"
#include "practice/report.h"

namespace stavorix::app {
namespace {

// The lines of the log that could not be read, told on stderr: the CSV stays a table.
void tellUnreadable(const std::string& whose, std::int64_t unreadable) {
  // A fully readable log gives no line at all, so stderr stays quiet in the usual case.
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
  // Only a missing file is settled here. When stat fails for another reason, readLogFile still
  // tries the file and gives its own reason in `why`.
  if (::stat(path.c_str(), &info) != 0 && errno == ENOENT) {
    why = std::strerror(ENOENT);
  } else if (platform::readLogFile(
                 path, [&report](std::string_view text) { report.addLine(text); }, why)) {
    // On the false path the report may already hold lines read before the failure, so a caller
    // must drop it, as both callers here do.
    return true;
  }
  (void)std::fprintf(stderr, "stavorix: cannot read the answer log '%s': %s\n", path.c_str(), why.c_str());
  return false;
}

int printText(const std::string& text) {
  (void)std::fwrite(text.data(), 1, text.size(), stdout);
  // Short text may sit in the buffer until now, so a full disk can show first at the flush; its
  // result becomes the exit status.
  return std::fflush(stdout) == 0 ? 0 : 1;
}

// The report of one log: no terminal needed.
int printReport(const CommandLine& line) {
  const LogChoice log = chooseAnswerLog(line.logPath, line.directories.data);
  // The path is empty when a problem is set, so this test has to come before the log is read.
  if (!log.problem.empty()) {
    (void)std::fprintf(stderr, "stavorix: %s\n", log.problem.c_str());
    return 1;
  }
  practice::Report report(line.sinceDay, line.goalHundredths.value_or(practice::defaultGoalHundredths));
  if (!readIntoReport(log.path, report)) return 1;
  const int status = printText(line.csv ? report.csv() : report.text(platform::standardOutputTakesColour()));
  // Skipped lines are told but leave the status as printText gave it.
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
  // With `error` passed, a folder that cannot be opened gives an empty loop instead of an
  // exception, and the test below reports it. The extension must match exactly: "pupil7.CSV" is
  // passed over.
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    // A link is nobody's log: in a folder the whole class writes in it could lead anywhere.
    if (entry.path().extension() == ".csv" && !entry.is_symlink(error)) logs.push_back(entry.path());
  }
  if (error) {
    (void)std::fprintf(stderr, "stavorix: cannot read the folder '%s': %s\n", folder.c_str(),
                       error.message().c_str());
    return 1;
  }
  // A directory is listed in no particular order; sorting adds the students in the same order on
  // each run.
  std::sort(logs.begin(), logs.end());
  int status = 0;
  practice::ClassReport classReport;
  for (const auto& log : logs) {
    // A new report for each log keeps one student's answers out of the next one's.
    practice::Report report(line.sinceDay, line.goalHundredths.value_or(practice::defaultGoalHundredths));
    if (!readIntoReport(log.string(), report)) {
      // One bad log does not stop the class report: the others are still printed, and the status
      // ends as 1.
      status = 1;
      continue;
    }
    // The file name gives the login, "pupil7.csv" becoming "pupil7", which matches the path
    // chooseAnswerLog builds.
    const std::string login = log.stem().string();
    classReport.addStudent(login, report);
    tellUnreadable(login + ": ", report.unreadable());
  }
  const int printed = printText(line.csv ? classReport.csv() : classReport.text());
  // A log that failed earlier outweighs a successful print: status 1 and printed 0 return 1.
  return status != 0 ? status : printed;
}

}  // namespace

LogChoice chooseAnswerLog(const std::optional<std::string>& logOption, const std::string& dataDirectory) {
  // A named file wins even in a class directory, and its directories are not to be made.
  if (logOption) return {*logOption, false, platform::LogSharing::personal, {}};
  const std::string folder = platform::classAnswersFolder(dataDirectory);
  if (folder.empty()) return {platform::defaultAnswerLogPath(), true, platform::LogSharing::personal, {}};
  const passwd* user = ::getpwuid(::getuid());  // NOLINT(concurrency-mt-unsafe): one thread here
  // The login becomes a file name, so it must be one plain path component: "a/b" would point into
  // a subfolder. The null tests come first because the later ones read the name.
  if (user == nullptr || user->pw_name == nullptr || user->pw_name[0] == '\0' ||
      std::string(user->pw_name).find('/') != std::string::npos) {
    LogChoice choice;
    choice.problem = "no login name for user " + std::to_string(::getuid()) +
                     " in the password database, for the class log in " + folder;
    return choice;
  }
  return {folder + "/" + user->pw_name + ".csv", false, platform::LogSharing::classLog, {}};
}

int printAnyReport(const CommandLine& line) {
  try {
    // The whole text is built before printText runs, so a failure while making it leaves stdout
    // empty.
    return line.classReport ? printClassReport(line) : printReport(line);
  } catch (const std::bad_alloc&) {
    (void)std::fprintf(stderr, "stavorix: out of memory while making the report\n");
  } catch (const std::exception& failure) {
    (void)std::fprintf(stderr, "stavorix: the report stopped: %s\n", failure.what());
  }
  return 1;
}

}  // namespace stavorix::app
