// SPDX-License-Identifier: GPL-3.0-or-later
// A table, the answer log and the instructions in a directory others may write in, attacked as
// another user would attack them: a link, a hard link, a FIFO, a device or a directory planted under
// the file's name, and a link of the user's own swapped for another's while the program works. The
// program runs as root and as nobody, in a sticky directory, in a root-owned one of mode 777 without
// the sticky bit (where the kernel's protection of links does not apply) and in a class directory;
// whatever was planted, the file it leads to is never written, and the failure says why.

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <ctime>
#include <filesystem>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>

#include "host/files/host_files.h"
#include "platform/failure.h"
#include "support/file_text.h"
#include "support/temp_dir.h"

namespace stavorix::platform {
namespace {

namespace fs = std::filesystem;

constexpr uid_t root = 0;
constexpr uid_t nobody = 65534;
constexpr uid_t attacker = 4242;
const std::string precious = "precious\n";

constexpr const char* foreignLink = "a link in a directory others may write in, not both the user's own";
constexpr const char* severalLinks = "a file of several links in a directory others may write in";

// Whether the user's private file still holds what it held; else says how big it has grown.
::testing::AssertionResult untouched(const fs::path& victim) {
  const std::string now = testing::readWholeFile(victim);
  if (now == precious) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "the private file was written: " << now.size()
                                       << " bytes, starting '" << now.substr(0, 20) << "'";
}

// Runs `work` in a child process as the user (root stays root), and gives back the line it wrote.
std::string runAs(uid_t user, const std::function<std::string()>& work) {
  int pipe[2];
  if (::pipe(pipe) != 0) return "no pipe";
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipe[0]);
    if (user != root && (::setgroups(0, nullptr) != 0 || ::setresgid(user, user, user) != 0 ||
                         ::setresuid(user, user, user) != 0)) {
      ::_exit(2);
    }
    const std::string said = work();
    const ssize_t wrote = ::write(pipe[1], said.data(), said.size());
    ::_exit(wrote == static_cast<ssize_t>(said.size()) ? 0 : 3);
  }
  ::close(pipe[1]);
  std::string said;
  char buffer[512];
  for (ssize_t got = 0; (got = ::read(pipe[0], buffer, sizeof buffer)) > 0;) {
    said.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(pipe[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "the child failed: " + std::to_string(status);
  return said;
}

// A table cleared as the clear menu clears it: "" when stored, else "code place" of the failure.
std::string clearTable(const std::string& directory) {
  try {
    PosixFileSystem files(directory);
    const auto table = files.openRecordFile("HIGHTREB.DAT", 45, RecordAccess::update);
    for (int n = 1; n <= 10; ++n) table->writeRecord(n, std::string(45, ' '));
    table->commit();
    return "";
  } catch (const PlatformError& failure) {
    return std::to_string(static_cast<int>(failure.code())) + " " +
           std::to_string(static_cast<int>(failure.place()));
  }
}

// A line logged: "" when written, else the reason the program's end would give.
std::string logLine(const std::string& path) {
  FileAnswerLog log(path);
  log.append("2027-01-03T19:00:00Z,treble,1000,C4,C,C,1.25,right");
  return log.failure();
}

struct Attack {
  const char* what;
  // Plants the entry `name` in `directory`; `victim` is a file of the user's, mode 600, outside it.
  std::function<void(const fs::path& name, const fs::path& victim)> plant;
  std::string tableFailure;  // "code place", or "" when storing is to succeed
  std::string logFailure;    // the reason, or "" when logging is to succeed
  std::string textFailure;   // "code place" when the instructions are read, or "" when they are
  mode_t kind;               // what the planted name is afterwards (S_IFLNK, S_IFREG, ...)
};

void ownBy(const fs::path& path, uid_t user) { ASSERT_EQ(::lchown(path.c_str(), user, user), 0) << path; }

const Attack attacks[] = {
    {"a link to the user's private file",
     [](const fs::path& name, const fs::path& victim) {
       fs::create_symlink(victim, name);
       ownBy(name, attacker);
     },
     "2 3", foreignLink, "2 5", S_IFLNK},
    {"a link to a device",
     [](const fs::path& name, const fs::path&) {
       fs::create_symlink("/dev/null", name);
       ownBy(name, attacker);
     },
     "2 3", foreignLink, "2 5", S_IFLNK},
    {"a hard link to the user's private file",
     // As root: the kernel's protection of hard links would stop another user.
     // Read, which writes nothing, a file of several links may be.
     [](const fs::path& name, const fs::path& victim) { fs::create_hard_link(victim, name); }, "2 3",
     severalLinks, "", S_IFREG},
    {"a FIFO",
     [](const fs::path& name, const fs::path&) {
       ASSERT_EQ(::mkfifo(name.c_str(), 0666), 0);
       ownBy(name, attacker);
       ASSERT_EQ(::chmod(name.c_str(), 0666), 0);
     },
     "5 1", "No such device or address", "5 5", S_IFIFO},
    {"a device",
     [](const fs::path& name, const fs::path&) {
       ASSERT_EQ(::mknod(name.c_str(), S_IFCHR | 0666, ::makedev(1, 3)), 0) << "mknod";
       ownBy(name, attacker);
       ASSERT_EQ(::chmod(name.c_str(), 0666), 0);
     },
     "5 3", "not a regular file", "5 5", S_IFCHR},
    {"a directory",
     [](const fs::path& name, const fs::path&) {
       fs::create_directory(name);
       ownBy(name, attacker);
       fs::permissions(name, fs::perms::all);
     },
     "5 1", "Is a directory", "5 5", S_IFDIR},
    {"the user's own link to the user's own file (stored through it)",
     [](const fs::path& name, const fs::path& victim) {
       const fs::path mine = victim.parent_path() / ("mine-" + name.filename().string());
       testing::writeWholeFile(mine, std::string(450, 'x'));
       struct stat owner {};
       ASSERT_EQ(::stat(victim.c_str(), &owner), 0);
       ownBy(mine, owner.st_uid);
       fs::create_symlink(mine, name);
       ownBy(name, owner.st_uid);
     },
     "", "", "", S_IFLNK},
};

struct Place {
  const char* what;
  mode_t mode;
  gid_t group;
};

const Place places[] = {
    {"sticky, mode 1777", 01777, root},
    {"root's, mode 777 without the sticky bit", 0777, root},
    {"a class directory, mode 2775 in nobody's group", 02775, nobody},
};

// The instructions read through as the printout reads them: "" when read, else "code place".
std::string readInstructions(const std::string& directory) {
  try {
    PosixFileSystem files(directory);
    const auto text = files.openTextFile("INSTRUCT.DOC");
    while (!text->atEnd()) text->readLine();
    return "";
  } catch (const PlatformError& failure) {
    return std::to_string(static_cast<int>(failure.code())) + " " +
           std::to_string(static_cast<int>(failure.place()));
  }
}

enum class Target { table, log, instructions };

// One attack on a table, the log or the instructions: planted in a fresh directory of the place, met
// by the user.
void attack(const fs::path& top, uid_t user, const Place& place, const Attack& attack, Target target) {
  const fs::path base = top / "case";
  fs::remove_all(base);
  fs::create_directory(base);
  fs::permissions(base, fs::perms(0755));
  const fs::path directory = base / "shared";
  fs::create_directory(directory);
  ASSERT_EQ(::chown(directory.c_str(), root, place.group), 0);
  ASSERT_EQ(::chmod(directory.c_str(), place.mode), 0);
  const fs::path victim = base / "victim";
  testing::writeWholeFile(victim, precious);
  ASSERT_EQ(::chown(victim.c_str(), user, user), 0);
  ASSERT_EQ(::chmod(victim.c_str(), 0600), 0);

  const char* names[] = {"HIGHTREB.DAT", "answers.csv", "INSTRUCT.DOC"};
  const fs::path name = directory / names[static_cast<int>(target)];
  ASSERT_NO_FATAL_FAILURE(attack.plant(name, victim));
  const std::string said = runAs(user, [&] {
    switch (target) {
      case Target::table: return clearTable(directory.string());
      case Target::log: return logLine(name.string());
      case Target::instructions: return readInstructions(directory.string());
    }
    return std::string("no such target");
  });
  const std::string* expected[] = {&attack.tableFailure, &attack.logFailure, &attack.textFailure};
  // Where the file system is mounted without devices (nodev, as a /tmp may be), a device node cannot
  // be opened at all, by root neither: its refusal is that of a file the user may not open.
  static const std::string noDevices[] = {"2 1", "Permission denied", "2 5"};
  struct statvfs mount {};
  if (attack.kind == S_IFCHR && ::statvfs(directory.c_str(), &mount) == 0 && (mount.f_flag & ST_NODEV) != 0) {
    expected[static_cast<int>(target)] = &noDevices[static_cast<int>(target)];
  }
  EXPECT_EQ(said, *expected[static_cast<int>(target)]);
  EXPECT_TRUE(untouched(victim));
  struct stat after {};
  ASSERT_EQ(::lstat(name.c_str(), &after), 0);
  EXPECT_EQ(after.st_mode & S_IFMT, attack.kind);
}

TEST(SharedDirectory, NothingPlantedUnderATableOrTheLogIsWrittenThrough) {
  if (::geteuid() != root) GTEST_SKIP() << "planting as another user needs root";
  const testing::TempDir top("stavorix-shared-");
  fs::permissions(top.path(), fs::perms(0755));
  for (const uid_t user : {root, nobody}) {
    for (const Place& place : places) {
      for (const Attack& a : attacks) {
        for (const Target target : {Target::table, Target::log, Target::instructions}) {
          const char* what[] = {", a table", ", the log", ", the instructions"};
          SCOPED_TRACE(std::string(user == root ? "root" : "nobody") + ", " + place.what + ", " + a.what +
                       what[static_cast<int>(target)]);
          attack(top.path(), user, place, a, target);
        }
      }
    }
  }
}

// The user's table (or log) is a link to the user's own file; another user swaps that link, again
// and again, with one of theirs to the user's private file (renameat2 with RENAME_EXCHANGE), in a
// directory of mode 777 without the sticky bit, where anybody may rename anything. Each store opens
// either the user's link, and so the user's file, or the other's, and refuses it: the private file
// never changes.
// Bursts of back-to-back swaps of the two links, which land inside a store, alternate with pauses of
// up to 0.8 ms, which a whole store may fit in: so both links are met however slow a store is. A
// burst is an odd number of swaps, so that the pauses leave either link in place in turn.
[[noreturn]] void swapForever(const fs::path& name, const fs::path& bait) {
  for (unsigned swaps = 0;; ++swaps) {
    (void)::renameat2(AT_FDCWD, name.c_str(), AT_FDCWD, bait.c_str(), RENAME_EXCHANGE);
    if (swaps % 63 == 62) {
      const timespec pause{0, static_cast<long>((swaps / 63) % 33) * 25'000};
      (void)::nanosleep(&pause, nullptr);
    }
  }
}

// The swapping attack on a table or the log, `rounds` stores long.
void swapAttack(const fs::path& top, bool onTheLog, int rounds) {
  const fs::path base = top / (onTheLog ? "log" : "table");
  fs::create_directory(base);
  fs::permissions(base, fs::perms(0755));
  const fs::path directory = base / "class";
  fs::create_directory(directory);
  ASSERT_EQ(::chmod(directory.c_str(), 0777), 0);
  const fs::path victim = base / "private";
  testing::writeWholeFile(victim, precious);
  ASSERT_EQ(::chown(victim.c_str(), nobody, nobody), 0);
  ASSERT_EQ(::chmod(victim.c_str(), 0600), 0);
  const fs::path mine = base / "mine";
  testing::writeWholeFile(mine, onTheLog ? std::string(answerLogHeader) + "\r\n" : std::string(450, 'x'));
  ASSERT_EQ(::chown(mine.c_str(), nobody, nobody), 0);
  const fs::path name = directory / (onTheLog ? "answers.csv" : "HIGHTREB.DAT");
  fs::create_symlink(mine, name);
  ownBy(name, nobody);
  const fs::path bait = directory / "bait";
  fs::create_symlink(victim, bait);
  ownBy(bait, attacker);

  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t swapper = ::fork();
  ASSERT_GE(swapper, 0);
  if (swapper == 0) {
    ::close(ready[0]);
    if (::setgroups(0, nullptr) != 0 || ::setresgid(attacker, attacker, attacker) != 0 ||
        ::setresuid(attacker, attacker, attacker) != 0) {
      ::_exit(2);
    }
    // Swapping before the user starts, so that a busy machine cannot leave the stores alone.
    if (::renameat2(AT_FDCWD, name.c_str(), AT_FDCWD, bait.c_str(), RENAME_EXCHANGE) != 0) ::_exit(3);
    (void)::close(ready[1]);
    swapForever(name, bait);
  }
  ::close(ready[1]);
  char ignored = 0;
  ASSERT_EQ(::read(ready[0], &ignored, 1), 0) << "the swapping did not start";
  ::close(ready[0]);
  const std::string said = runAs(nobody, [&] {
    int stored = 0;
    int refused = 0;
    // At least `rounds` stores, and on until both links have been met (ten times as many at most).
    for (int i = 0; i < rounds || ((stored == 0 || refused == 0) && i < 10 * rounds); ++i) {
      const std::string failure = onTheLog ? logLine(name.string()) : clearTable(directory.string());
      (failure.empty() ? stored : refused) += 1;
    }
    return std::to_string(stored) + " " + std::to_string(refused);
  });
  ::kill(swapper, SIGKILL);
  ::waitpid(swapper, nullptr, 0);

  EXPECT_TRUE(untouched(victim));
  int stored = -1;
  int refused = -1;
  std::istringstream counts(said);
  ASSERT_TRUE(counts >> stored >> refused) << said;
  std::cout << (onTheLog ? "log lines" : "clears") << ": " << stored << " stored, " << refused
            << " refused through the other's link\n";
  EXPECT_GE(stored + refused, rounds);
  // Both links were met: the swapping did reach the opens.
  EXPECT_GT(stored, 0);
  EXPECT_GT(refused, 0);
}

TEST(SharedDirectory, ALinkSwappedWhileTheProgramWorksNeverLeadsItIntoAPrivateFile) {
  if (::geteuid() != root) GTEST_SKIP() << "swapping as another user needs root";
  const testing::TempDir top("stavorix-swap-");
  fs::permissions(top.path(), fs::perms(0755));
  for (const bool onTheLog : {false, true}) {
    SCOPED_TRACE(onTheLog ? "the log" : "a table");
    swapAttack(top.path(), onTheLog, 1000);
  }
}

}  // namespace
}  // namespace stavorix::platform
