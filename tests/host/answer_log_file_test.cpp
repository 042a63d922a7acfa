// SPDX-License-Identifier: GPL-3.0-or-later
// The answer log's file: lines appended whole by two programs at once, the header once, the default
// place and its private directory, a class log, the home without HOME, lines the disk took only
// part of, reading in parts, and failures that are kept instead of thrown.

#include "host/files/host_files.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/file_text.h"
#include "support/temp_dir.h"

namespace stavorix::platform {
namespace {

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end = text.find("\r\n"); end != std::string::npos; end = text.find("\r\n", start)) {
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  EXPECT_EQ(start, text.size()) << "the file ends in the middle of a line";
  return lines;
}

// Two children start logging to a file that is not there yet, once a round: their lines whole and in
// order, and the header once.
void logFromTwoProgramsAtOnce(const std::string& path, int linesEach) {
  // Lines long enough that a write of one could be split, of two lengths so that a mix would show.
  const auto lineOf = [](int program, int i) {
    return std::to_string(program) + "-" + std::to_string(i) + "-" +
           std::string(program == 1 ? 300 : 700, 'x');
  };
  std::vector<pid_t> children;
  for (int program = 1; program <= 2; ++program) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      FileAnswerLog log(path);
      for (int i = 0; i < linesEach; ++i) log.append(lineOf(program, i));
      ::_exit(log.failure().empty() ? 0 : 1);
    }
    children.push_back(child);
  }
  for (const pid_t child : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }

  const std::vector<std::string> lines = linesOf(testing::readWholeFile(path));
  ASSERT_EQ(lines.size(), 1U + 2 * static_cast<std::size_t>(linesEach));
  EXPECT_EQ(lines[0], answerLogHeader);
  std::map<int, int> next = {{1, 0}, {2, 0}};
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const int program = lines[i][0] - '0';
    ASSERT_TRUE(program == 1 || program == 2) << lines[i].substr(0, 20);
    // Each program's lines whole and in its order.
    ASSERT_EQ(lines[i], lineOf(program, next[program])) << "line " << i;
    ++next[program];
  }
  EXPECT_EQ(next[1], linesEach);
  EXPECT_EQ(next[2], linesEach);
}

TEST(AnswerLogFile, TwoProgramsLoggingToOneFileNeverMixTheirLines) {
  const testing::TempDir dir("stavorix-log");
  logFromTwoProgramsAtOnce((dir.path() / "answers.csv").string(), 2000);
  // The two racing for the header of a new file, many times over.
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    ASSERT_NO_FATAL_FAILURE(
        logFromTwoProgramsAtOnce((dir.path() / ("new" + std::to_string(round))).string(), 20));
  }
}

TEST(AnswerLogFile, TheHeaderGoesIntoAMissingOrEmptyFileOnly) {
  const testing::TempDir dir("stavorix-log");
  const auto path = dir.path() / "answers.csv";
  testing::writeWholeFile(path, "");
  FileAnswerLog log(path.string());
  log.append("one");
  log.append("two");
  EXPECT_EQ(testing::readWholeFile(path), std::string(answerLogHeader) + "\r\none\r\ntwo\r\n");
  testing::writeWholeFile(path, "kept\r\n");
  log.append("three");
  EXPECT_EQ(testing::readWholeFile(path), "kept\r\nthree\r\n");
  EXPECT_EQ(log.failure(), "");
}

TEST(AnswerLogFile, ALockKeptByAnotherProgramDoesNotHoldUpTheQuiz) {
  const testing::TempDir dir("stavorix-log");
  const auto path = dir.path() / "answers.csv";
  testing::writeWholeFile(path, std::string(answerLogHeader) + "\r\n");
  const int other = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(other, 0);
  ASSERT_EQ(::flock(other, LOCK_EX), 0);
  FileAnswerLog log(path.string());
  log.append("one");  // returns although the lock is never given up
  EXPECT_EQ(testing::readWholeFile(path), std::string(answerLogHeader) + "\r\none\r\n");
  EXPECT_EQ(log.failure(), "");
  ::close(other);
}

TEST(AnswerLogFile, TheDefaultLogIsInTheStateDirectoryAndMadeWithIt) {
  const testing::TempDir dir("stavorix-log");
  const char* savedState = std::getenv("XDG_STATE_HOME");
  const std::string saved = savedState != nullptr ? savedState : "";
  ::setenv("XDG_STATE_HOME", (dir.path() / "state").string().c_str(), 1);
  EXPECT_EQ(defaultAnswerLogPath(), (dir.path() / "state/stavorix/answers.csv").string());
  FileAnswerLog log(defaultAnswerLogPath(), true);
  log.append("one");
  EXPECT_EQ(testing::readWholeFile(dir.path() / "state/stavorix/answers.csv"),
            std::string(answerLogHeader) + "\r\none\r\n");
  struct stat info {};
  ASSERT_EQ(::stat((dir.path() / "state/stavorix").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700U);
  // A relative XDG_STATE_HOME is passed over, as is an empty one.
  ::setenv("XDG_STATE_HOME", "relative", 1);
  const std::string home = std::getenv("HOME") != nullptr ? std::getenv("HOME") : ".";
  EXPECT_EQ(defaultAnswerLogPath(), home + "/.local/state/stavorix/answers.csv");
  if (savedState != nullptr) {
    ::setenv("XDG_STATE_HOME", saved.c_str(), 1);
  } else {
    ::unsetenv("XDG_STATE_HOME");
  }
}

TEST(AnswerLogFile, FailuresAreKeptForTheEnd) {
  const testing::TempDir dir("stavorix-log");
  const auto fifo = dir.path() / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const struct {
    std::string path;
    const char* why;
  } cases[] = {
      {(dir.path() / "no such directory" / "answers.csv").string(), "No such file or directory"},
      {dir.path().string(), "Is a directory"},
      {fifo.string(), "No such device or address"},  // a FIFO without a reader: nothing waits for one
  };
  for (const auto& c : cases) {
    FileAnswerLog log(c.path);
    log.append("one");
    log.append("two");
    EXPECT_EQ(log.failure(), c.why) << c.path;
    EXPECT_EQ(log.linesLost(), 2);
  }
}

// A disk that takes only part of a line, or none of it (a limit on the file's size, as a full disk
// would): the part is taken back out, so the next line is whole and starts a line of its own.
TEST(AnswerLogFile, ALineTheDiskTookOnlyPartOfIsTakenBackOut) {
  const testing::TempDir dir("stavorix-log");
  const auto path = dir.path() / "answers.csv";
  const std::string start = std::string(answerLogHeader) + "\r\none\r\n";
  testing::writeWholeFile(path, start);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Past the limit a write is cut short, or refused when nothing fits; the signal is not wanted.
    (void)std::signal(SIGXFSZ, SIG_IGN);
    FileAnswerLog log(path.string());
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    const rlimit full = limit;
    bool cutBack = true;
    for (const rlim_t room : {rlim_t{5}, rlim_t{0}}) {
      limit.rlim_cur = start.size() + room;
      ::setrlimit(RLIMIT_FSIZE, &limit);
      log.append("a line longer than the room left on the disk");
      cutBack = cutBack && testing::readWholeFile(path) == start;
    }
    ::setrlimit(RLIMIT_FSIZE, &full);
    log.append("two");
    const bool kept = log.linesLost() == 2 && log.failure() == "the disk took only part of a line";
    ::_exit(cutBack && kept ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << "the file was not cut back, or no failure kept";
  EXPECT_EQ(testing::readWholeFile(path), start + "two\r\n");
}

// The default log's directory is made private; one that is another user's, one that others may
// write in, or a link planted under its name in a shared state home, keeps no log and says why.
TEST(AnswerLogFile, TheDefaultLogIsKeptOnlyInADirectoryOfTheUsersAlone) {
  if (::geteuid() != 0) GTEST_SKIP() << "making another user's directory needs root";
  const testing::TempDir dir("stavorix-log");
  const auto state = dir.path() / "state";  // a shared state home
  const auto own = state / "stavorix";
  const std::string log = (own / "answers.csv").string();
  const struct {
    const char* what;
    std::function<void()> make;
    std::string why;
  } cases[] = {
      {"made afresh", [] {}, ""},
      {"another user's, mode 777",
       [&] {
         std::filesystem::create_directory(own);
         ASSERT_EQ(::chown(own.c_str(), 4242, 4242), 0);
         ASSERT_EQ(::chmod(own.c_str(), 0777), 0);
       },
       "its directory '" + own.string() + "' is not the user's own"},
      {"the user's own, mode 770",
       [&] {
         std::filesystem::create_directory(own);
         ASSERT_EQ(::chmod(own.c_str(), 0770), 0);
       },
       "others may write in its directory '" + own.string() + "'"},
      {"a link planted under its name",
       [&] {
         std::filesystem::create_directory(dir.path() / "elsewhere");
         std::filesystem::create_directory_symlink(dir.path() / "elsewhere", own);
         ASSERT_EQ(::lchown(own.c_str(), 4242, 4242), 0);
       },
       "its directory '" + own.string() + "' is a link in a directory others may write in"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(state);
    std::filesystem::remove_all(dir.path() / "elsewhere");
    std::filesystem::create_directory(state);
    ASSERT_EQ(::chmod(state.c_str(), 01777), 0);
    c.make();
    FileAnswerLog answers(log, true);
    answers.append("one");
    EXPECT_EQ(answers.failure(), c.why);
    struct stat info {};
    if (c.why.empty()) {
      ASSERT_EQ(::stat(own.c_str(), &info), 0);
      EXPECT_EQ(info.st_mode & 0777, 0700U);
      ASSERT_EQ(::stat(log.c_str(), &info), 0);
      EXPECT_EQ(info.st_mode & 0777, 0600U);
    } else {
      EXPECT_FALSE(std::filesystem::exists(dir.path() / "elsewhere" / "answers.csv"));
      EXPECT_NE(::lstat(log.c_str(), &info), 0) << "a log was made";
    }
  }
}

// A class member's log is for the teacher to read too: mode 640 in the group of its directory.
TEST(AnswerLogFile, AClassLogIsMadeForTheDirectorysGroupToRead) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving the directory a group of its own needs root";
  const testing::TempDir dir("stavorix-log");
  const auto answers = dir.path() / "answers";
  std::filesystem::create_directory(answers);
  ASSERT_EQ(::chown(answers.c_str(), 0, 100), 0);
  ASSERT_EQ(::chmod(answers.c_str(), 02770), 0);
  FileAnswerLog log((answers / "pupil.csv").string(), false, LogSharing::classLog);
  log.append("one");
  EXPECT_EQ(log.failure(), "");
  struct stat info {};
  ASSERT_EQ(::stat((answers / "pupil.csv").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640U);
  EXPECT_EQ(info.st_gid, 100U);
}

// Without HOME the home is the password database's; a user without either keeps no default log,
// and the report does not read one from the working directory.
TEST(AnswerLogFile, WithoutHomeTheLogsHomeIsThePasswordDatabasesOrNone) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::unsetenv("HOME");
    ::unsetenv("XDG_STATE_HOME");
    const passwd* entry = ::getpwuid(::getuid());
    const bool fromDatabase =
        entry != nullptr &&
        defaultAnswerLogPath() == std::string(entry->pw_dir) + "/.local/state/stavorix/answers.csv";
    bool none = true;
    if (::geteuid() == 0) {
      // A user the password database does not know.
      if (::setresgid(4242, 4242, 4242) != 0 || ::setresuid(4242, 4242, 4242) != 0) ::_exit(2);
      const std::string path = defaultAnswerLogPath();
      FileAnswerLog log(path, true);
      log.append("one");
      std::string why;
      none = path == "~/.local/state/stavorix/answers.csv" && log.linesLost() == 1 &&
             log.failure().starts_with("no home directory") && !std::filesystem::exists("~") &&
             !readLogFile(
                 path, [](std::string_view) {}, why) &&
             why == log.failure();
    }
    ::_exit(fromDatabase && none ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST(AnswerLogFile, ReadInPartsWhateverTheLinesLength) {
  const testing::TempDir dir("stavorix-log");
  const auto path = dir.path() / "answers.csv";
  // Lines across the 64 KiB parts, one too long to keep, CR LF and LF ends, no end at the last.
  std::string text;
  std::vector<std::string> expected;
  for (int i = 0; i < 3000; ++i) {
    expected.emplace_back("line " + std::to_string(i) + std::string(static_cast<std::size_t>(i % 50), '.'));
    text += expected.back() + (i % 2 == 0 ? "\r\n" : "\n");
  }
  text += std::string(100000, 'z') + "\n";
  expected.emplace_back(4096, 'z');
  text += "last";
  expected.emplace_back("last");
  testing::writeWholeFile(path, text);
  std::vector<std::string> read;
  std::string why;
  ASSERT_TRUE(readLogFile(
      path.string(),
      [&](std::string_view line) {
        std::string kept(line);
        if (!kept.empty() && kept.back() == '\r') kept.pop_back();
        read.push_back(kept);
      },
      why));
  EXPECT_EQ(read, expected);
  // A log not there yet reads as empty; a directory cannot be read.
  read.clear();
  EXPECT_TRUE(readLogFile((dir.path() / "none").string(),
                          [&](std::string_view line) { read.emplace_back(line); }, why));
  EXPECT_TRUE(read.empty());
  EXPECT_FALSE(readLogFile(
      dir.path().string(), [](std::string_view) {}, why));
  EXPECT_EQ(why, "not a regular file");
}

}  // namespace
}  // namespace stavorix::platform
