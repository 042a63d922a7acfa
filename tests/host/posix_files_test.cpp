// SPDX-License-Identifier: GPL-3.0-or-later
// Files through the real host: how a table is stored whatever stands in its place, what is refused,
// the lock that keeps programs sharing a table apart, links planted in a directory others may write
// in, and what storing leaves behind.

#include "host/files/host_files.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "host/terminal_signals.h"
#include "platform/failure.h"
#include "platform/record_file.h"
#include "scores/high_score_table.h"
#include "support/child_process.h"
#include "support/file_text.h"
#include "support/temp_dir.h"

namespace stavorix::platform {
namespace {

namespace fs = std::filesystem;

constexpr uid_t nobody = 65534;

struct PosixFilesTest : ::testing::Test {
  testing::TempDir directory{"stavorix-host-"};
  PosixFileSystem files{directory.path().string()};

  fs::path path(const std::string& name) const { return directory.path() / name; }
  void writeFile(const std::string& name, const std::string& bytes) const {
    testing::writeWholeFile(path(name), bytes);
  }
  std::string fileBytes(const std::string& name) const { return testing::readWholeFile(path(name)); }
  // Writes the texts as records 1, 2, ... of a file of 3-byte records and stores them.
  void store(const std::string& name, const std::vector<std::pair<int, std::string>>& records) {
    RecordFile file(files, name, {3}, RecordAccess::update);
    for (const auto& [n, text] : records) {
      file.setField(0, text);
      file.write(n);
    }
    file.commit();
  }
  std::vector<std::string> namesIn() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(directory.path())) {
      names.push_back(entry.path().lexically_relative(directory.path()).string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }
};

// The wait for a lock cut to a fifth of a second while it lives, so that a test of a lock that is
// never given up does not sit out the whole wait.
class ShortLockWait {
 public:
  ShortLockWait() { ::setenv("STAVORIX_TEST_LOCK_WAIT", "0.2", 1); }
  ~ShortLockWait() { ::unsetenv("STAVORIX_TEST_LOCK_WAIT"); }
  ShortLockWait(const ShortLockWait&) = delete;
  ShortLockWait& operator=(const ShortLockWait&) = delete;
  ShortLockWait(ShortLockWait&&) = delete;
  ShortLockWait& operator=(ShortLockWait&&) = delete;
};

// How many descriptors of this process are open on the file.
int descriptorsOn(const fs::path& file) {
  int count = 0;
  for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    if (fs::read_symlink(entry.path(), error) == file) ++count;
  }
  return count;
}

std::pair<FailureCode, FailurePlace> failureOf(const std::function<void()>& operation) {
  try {
    operation();
  } catch (const PlatformError& error) {
    return {error.code(), error.place()};
  }
  return {FailureCode{0}, FailurePlace{0}};
}

TEST_F(PosixFilesTest, RecordsAreStoredTogetherAtTheCommitAndDroppedWithoutOne) {
  {
    RecordFile file(files, "NEW.DAT", {3}, RecordAccess::update);
    EXPECT_FALSE(file.exists());
    for (const auto& [n, text] : {std::pair{1, "one"}, {2, "two"}, {3, "six"}}) {
      file.setField(0, text);
      file.write(n);
    }
    file.read(2);
    EXPECT_EQ(file.field(0), "two") << "a record written reads back before it is stored";
    file.commit();
  }
  EXPECT_EQ(fileBytes("NEW.DAT"), "onetwosix");
  EXPECT_EQ(files.openCount(), 0);

  // Written beyond the end: blanks fill the gap, not zero bytes.
  store("NEW.DAT", {{5, "fiv"}});
  EXPECT_EQ(fileBytes("NEW.DAT"), "onetwosix   fiv");

  // A handle that goes without a commit (a failure, a restart) leaves the file as it was.
  {
    RecordFile file(files, "NEW.DAT", {3}, RecordAccess::update);
    EXPECT_TRUE(file.exists());
    file.setField(0, "XXX");
    file.write(1);
    file.write(9);
  }
  EXPECT_EQ(fileBytes("NEW.DAT"), "onetwosix   fiv");
  EXPECT_EQ(files.openCount(), 0);

  // Reading a missing file makes nothing.
  {
    RecordFile file(files, "NONE.DAT", {3}, RecordAccess::read);
    EXPECT_FALSE(file.exists());
    file.read(1);
    EXPECT_EQ(file.field(0), "   ");
  }
  EXPECT_FALSE(fs::exists(path("NONE.DAT")));
}

TEST_F(PosixFilesTest, OnlyOneFileIsOpenAtATime) {
  writeFile("T.DOC", "line\r\n");
  const auto text = files.openTextFile("T.DOC");
  EXPECT_EQ(files.openCount(), 1);
  EXPECT_THROW(files.openRecordFile("R.DAT", 2, RecordAccess::read), std::logic_error);
  EXPECT_THROW(files.openTextFile("T.DOC"), std::logic_error);
  EXPECT_EQ(files.openCount(), 1);
  EXPECT_EQ(text->readLine(), "line");
}

// What stands in a record file's place decides how it is stored: a regular file is replaced by a new
// one (a new inode, its mode, owner and group kept), a link has the file it leads to replaced; a file of
// several hard links, one with an extended attribute or an access list, and one with more than a mebibyte
// past its records are written in place. Every time the bytes past the records written stay, and nothing is
// left beside the file.
TEST_F(PosixFilesTest, StoringKeepsWhatStandsInTheFilesPlace) {
  const std::string before = "aaabbbccc-tail";
  const std::string longTail(std::size_t{1} << 21, 't');
  const struct {
    const char* what;
    std::function<void()> make;
    std::string stored;  // where the bytes end up
    bool sameInode;
    std::string tail = "-tail";
    const char* needs = nullptr;  // a program the case is made with
  } cases[] = {
      {"regular file", [&] { writeFile("R.DAT", before); }, "R.DAT", false},
      {"link to a file elsewhere",
       [&] {
         writeFile("sub/T.DAT", before);
         fs::create_symlink("sub/T.DAT", path("R.DAT"));
       },
       "sub/T.DAT", false},
      {"hard link",
       [&] {
         writeFile("sub/T.DAT", before);
         fs::create_hard_link(path("sub/T.DAT"), path("R.DAT"));
       },
       "sub/T.DAT", true},
      {"extended attribute",
       [&] {
         writeFile("R.DAT", before);
         ASSERT_EQ(::setxattr(path("R.DAT").c_str(), "user.class", "4b", 2, 0), 0);
       },
       "R.DAT", true},
      {"access list",
       [&] {
         writeFile("R.DAT", before);
         ASSERT_EQ(testing::runChild({"setfacl", "-m", "u:nobody:rw", path("R.DAT").string()}), 0);
       },
       "R.DAT", true, "-tail", "/usr/bin/setfacl"},
      {"two mebibytes past the records", [&] { writeFile("R.DAT", "aaabbbccc" + longTail); }, "R.DAT", true,
       longTail},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.needs != nullptr && ::access(c.needs, X_OK) != 0) {
      std::cout << "skipped: " << c.what << ": " << c.needs << " is not installed\n";
      continue;
    }
    fs::remove_all(path("R.DAT"));
    fs::remove_all(path("sub"));
    fs::create_directory(path("sub"));
    c.make();
    fs::permissions(path(c.stored), fs::perms(0640));
    ASSERT_EQ(::chown(path(c.stored).c_str(), nobody, nobody), 0);
    struct stat old {};
    ASSERT_EQ(::stat(path(c.stored).c_str(), &old), 0);

    store("R.DAT", {{3, "YYY"}, {2, "XXX"}});

    EXPECT_EQ(fileBytes(c.stored), "aaaXXXYYY" + c.tail);
    struct stat now {};
    ASSERT_EQ(::stat(path(c.stored).c_str(), &now), 0);
    EXPECT_EQ(now.st_ino == old.st_ino, c.sameInode);
    EXPECT_EQ(now.st_mode & 0777, old.st_mode & 0777);
    EXPECT_EQ(now.st_uid, nobody);
    EXPECT_EQ(now.st_gid, nobody);
    char value[8] = {};
    if (std::string(c.what) == "extended attribute") {
      EXPECT_EQ(::getxattr(path(c.stored).c_str(), "user.class", value, sizeof value), 2);
    }
    std::vector<std::string> expected = {"R.DAT", "sub"};
    if (c.stored != "R.DAT") expected.push_back(c.stored);
    EXPECT_EQ(namesIn(), expected);
  }
}

// A tail of a gibibyte that is nearly all hole is copied as the holes and data it has: quickly, and
// without filling the disk.
TEST_F(PosixFilesTest, ASparseTailStaysSparse) {
  writeFile("R.DAT", "aaabbb");
  const off_t size = off_t{1} << 30;
  ASSERT_EQ(::truncate(path("R.DAT").c_str(), size - 3), 0);
  {
    std::FILE* out = std::fopen(path("R.DAT").c_str(), "r+b");
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(std::fseek(out, 0, SEEK_END), 0);
    ASSERT_GE(std::fputs("END", out), 0);
    (void)std::fclose(out);
  }
  struct stat old {};
  ASSERT_EQ(::stat(path("R.DAT").c_str(), &old), 0);
  store("R.DAT", {{1, "XXX"}});
  struct stat now {};
  ASSERT_EQ(::stat(path("R.DAT").c_str(), &now), 0);
  EXPECT_NE(now.st_ino, old.st_ino) << "replaced, the data past the records being small";
  EXPECT_EQ(now.st_size, size);
  EXPECT_LT(now.st_blocks, 1024) << "the holes were written out";
  std::FILE* in = std::fopen(path("R.DAT").c_str(), "rb");
  ASSERT_NE(in, nullptr);
  char head[7] = {};
  EXPECT_EQ(std::fread(head, 1, 6, in), 6U);
  EXPECT_STREQ(head, "XXXbbb");
  ASSERT_EQ(::fseeko(in, size - 3, SEEK_SET), 0);
  char end[4] = {};
  EXPECT_EQ(std::fread(end, 1, 3, in), 3U);
  EXPECT_STREQ(end, "END");
  (void)std::fclose(in);
}

// Told to end while the bytes past the records are copied: the copy is given up and the records go
// in place, at once, with the tail as it was. In a child process, whose end signal stays its own.
TEST_F(PosixFilesTest, AnEndSignalCutsTheTailCopyShort) {
  const std::string tail(std::size_t{512} << 10, 't');
  writeFile("R.DAT", "aaabbb" + tail);
  struct stat old {};
  ASSERT_EQ(::stat(path("R.DAT").c_str(), &old), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    int status = 2;
    try {
      const TerminalSignals signals;
      (void)std::raise(SIGTERM);
      store("R.DAT", {{1, "XXX"}});
      status = 0;
    } catch (...) {
      status = 1;
    }
    ::_exit(status);
  }
  EXPECT_EQ(testing::waitChild(child, std::chrono::seconds(60)), 0);
  struct stat now {};
  ASSERT_EQ(::stat(path("R.DAT").c_str(), &now), 0);
  EXPECT_EQ(now.st_ino, old.st_ino) << "written in place, not replaced";
  EXPECT_EQ(fileBytes("R.DAT"), "XXXbbb" + tail);
}

// Refusals of the system. The tests run as root, so permission bits stop nothing: a directory, a FIFO,
// a socket, a dangling link where the file belongs and links to devices stand in for them. Nothing
// waits on the FIFO; a device reads, and is never written.
TEST_F(PosixFilesTest, EveryRefusalBecomesAFailureWithCodeAndPlace) {
  fs::create_directory(path("DIR.DAT"));
  fs::create_symlink("/dev/full", path("FULL.DAT"));
  fs::create_symlink("/dev/null", path("NULL.DAT"));
  fs::create_symlink("nowhere/LOST.DAT", path("LOST.DAT"));
  ASSERT_EQ(::mkfifo(path("FIFO.DAT").c_str(), 0666), 0);
  const int listening = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socketPath = path("SOCK.DAT").string();
  ASSERT_LT(socketPath.size(), sizeof address.sun_path);
  socketPath.copy(address.sun_path, socketPath.size());
  // bind takes every kind of address as a sockaddr.
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast)
  ASSERT_EQ(::bind(listening, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);

  using P = std::pair<FailureCode, FailurePlace>;
  const auto open = [&](const char* name, RecordAccess access) {
    return failureOf([&] { RecordFile file(files, name, {5}, access); });
  };
  const auto update = [&](const char* name) {
    return failureOf([&] {
      RecordFile file(files, name, {5}, RecordAccess::update);
      file.write(1);
      file.commit();
    });
  };
  EXPECT_EQ(failureOf([&] { files.openTextFile("MISSING.DOC"); }),
            P(FailureCode::fileNotFound, FailurePlace::textFileOpen));
  for (const char* name : {"DIR.DAT", "FIFO.DAT", "SOCK.DAT", "NULL.DAT"}) {
    EXPECT_EQ(failureOf([&] { files.openTextFile(name); }),
              P(FailureCode::notAFile, FailurePlace::textFileOpen))
        << name;
  }
  for (const RecordAccess access : {RecordAccess::read, RecordAccess::update}) {
    for (const char* name : {"DIR.DAT", "FIFO.DAT", "SOCK.DAT"}) {
      EXPECT_EQ(open(name, access), P(FailureCode::notAFile, FailurePlace::recordFileOpen)) << name;
    }
    EXPECT_EQ(open("LOST.DAT", access), P(FailureCode::fileNotFound, FailurePlace::recordFileOpen));
    EXPECT_EQ(open("NO/SUCH/DIR.DAT", access), P(FailureCode::fileNotFound, FailurePlace::recordFileOpen));
  }
  // A device reads as an empty file and is never written.
  EXPECT_EQ(open("NULL.DAT", RecordAccess::read), P());
  for (const char* name : {"FULL.DAT", "NULL.DAT"}) {
    EXPECT_EQ(update(name), P(FailureCode::notAFile, FailurePlace::recordWrite)) << name;
  }
  EXPECT_EQ(files.openCount(), 0);
  EXPECT_NE(files.lastFailure().find("NULL.DAT: opening: not a regular file"), std::string::npos)
      << files.lastFailure();
  // The next open works, and every link is still a link.
  store("GOOD.DAT", {{1, "fin"}});
  EXPECT_EQ(fileBytes("GOOD.DAT"), "fin");
  for (const char* name : {"FULL.DAT", "NULL.DAT", "LOST.DAT"})
    EXPECT_TRUE(fs::is_symlink(path(name))) << name;
  EXPECT_FALSE(fs::exists(path("nowhere")));
  ::close(listening);
}

// A directory others may write in: a link is followed only when it and its target are the user's.
// As root: lchown makes the links another user's.
TEST_F(PosixFilesTest, ALinkPlantedByAnotherUserIsNeverWrittenThrough) {
  writeFile("theirs", "their own bytes");
  writeFile("mine", "aaabbb");
  ASSERT_EQ(::chown(path("theirs").c_str(), nobody, nobody), 0);
  const struct {
    const char* what;
    const char* target;
    uid_t linkOwner;
    mode_t directoryMode;
    bool refused;
  } cases[] = {
      {"sticky and world-writable, link and file another's", "theirs", nobody, 01777, true},
      {"group-writable, link and file another's", "theirs", nobody, 02775, true},
      {"sticky, my link to their file", "theirs", 0, 01777, true},
      {"sticky, their link to my file", "mine", nobody, 01777, true},
      {"sticky, a link to a device", "/dev/null", nobody, 01777, true},
      {"sticky, my link to my file", "mine", 0, 01777, false},
      {"my own directory, their link", "mine", nobody, 0755, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(path("HIGHTREB.DAT"));
    writeFile("mine", "aaabbb");
    fs::create_symlink(c.target, path("HIGHTREB.DAT"));
    ASSERT_EQ(::lchown(path("HIGHTREB.DAT").c_str(), c.linkOwner, c.linkOwner), 0);
    ASSERT_EQ(::chmod(directory.path().c_str(), c.directoryMode), 0);
    const auto failure = failureOf([&] { store("HIGHTREB.DAT", {{1, "XXX"}}); });
    const auto reading = failureOf([&] { RecordFile file(files, "HIGHTREB.DAT", {3}, RecordAccess::read); });
    ASSERT_EQ(::chmod(directory.path().c_str(), 0700), 0);
    if (c.refused) {
      EXPECT_EQ(failure, std::pair(FailureCode::accessDenied, FailurePlace::recordWrite));
      EXPECT_EQ(reading, std::pair(FailureCode::accessDenied, FailurePlace::recordFileOpen));
      EXPECT_EQ(fileBytes("mine"), "aaabbb");
    } else {
      EXPECT_EQ(failure, std::pair(FailureCode{0}, FailurePlace{0}));
      EXPECT_EQ(fileBytes("mine"), "XXXbbb");
    }
    EXPECT_EQ(fileBytes("theirs"), "their own bytes");
    EXPECT_TRUE(fs::is_symlink(path("HIGHTREB.DAT")));
  }
}

// A table made in a directory its group may write in is the group's to write too.
TEST_F(PosixFilesTest, ATableMadeInAGroupDirectoryIsTheGroupsToo) {
  const mode_t mask = ::umask(022);
  const struct {
    mode_t directoryMode;
    mode_t tableMode;
  } cases[] = {{02775, 0664}, {0775, 0664}, {0755, 0644}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.directoryMode);
    fs::remove(path("HIGHBASS.DAT"));
    ASSERT_EQ(::chown(directory.path().c_str(), 0, nobody), 0);
    ASSERT_EQ(::chmod(directory.path().c_str(), c.directoryMode), 0);
    store("HIGHBASS.DAT", {{1, "abc"}});
    struct stat made {};
    ASSERT_EQ(::stat(path("HIGHBASS.DAT").c_str(), &made), 0);
    EXPECT_EQ(made.st_mode & 07777, c.tableMode);
    if ((c.directoryMode & S_IWGRP) != 0) {
      EXPECT_EQ(made.st_gid, nobody);
    }
  }
  ::umask(mask);
  ASSERT_EQ(::chmod(directory.path().c_str(), 0700), 0);
}

// While one program updates a table, another neither reads nor stores it; one that waited for the
// lock reads what the first stored, though the first replaced the file. Locks of the open file keep
// two handles of one process apart as they keep two programs.
TEST_F(PosixFilesTest, AnUpdateKeepsOtherProgramsOutUntilItIsDone) {
  store("R.DAT", {{1, "old"}});
  PosixFileSystem other(directory.path().string());
  std::optional<RecordFile> file(std::in_place, files, "R.DAT", std::vector<int>{3}, RecordAccess::update);
  using P = std::pair<FailureCode, FailurePlace>;
  {
    // The other gives up after a moment here, not the full wait.
    const ShortLockWait shortly;
    for (const RecordAccess access : {RecordAccess::read, RecordAccess::readForStoring}) {
      EXPECT_EQ(failureOf([&] { RecordFile reader(other, "R.DAT", {3}, access); }),
                P(FailureCode::otherFailure, FailurePlace::recordRead));
    }
    EXPECT_EQ(failureOf([&] { RecordFile writer(other, "R.DAT", {3}, RecordAccess::update); }),
              P(FailureCode::otherFailure, FailurePlace::recordWrite));
    EXPECT_NE(other.lastFailure().find("locking"), std::string::npos) << other.lastFailure();
  }

  // Another update waits for the lock meanwhile.
  std::string seen;
  std::thread waiting([&] {
    RecordFile writer(other, "R.DAT", {3}, RecordAccess::update);
    writer.read(1);
    seen = writer.field(0);
  });
  // Once it has the file open, it is waiting for its lock.
  for (int tries = 0; descriptorsOn(path("R.DAT")) < 2 && tries < 6000; ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_EQ(descriptorsOn(path("R.DAT")), 2);
  // Stored while the other waits: the file is replaced, and the lock it waits for is the old file's.
  file->setField(0, "new");
  file->write(1);
  file->commit();
  file.reset();
  waiting.join();
  EXPECT_EQ(seen, "new");
}

// Eight programs storing into one table at once: each has its own file system, so its own open
// files and locks. Every score is kept, in order, and the cut falls below them.
TEST_F(PosixFilesTest, ProgramsStoringAtOnceLoseNoScore) {
  std::string table;
  for (int rank = 1; rank <= 10; ++rank) {
    std::string name = "OLD" + std::to_string(rank);
    name.resize(25, ' ');
    std::string score = " " + std::to_string(100 * (11 - rank));  // 1000 down to 100
    score.resize(10, ' ');
    table += name + score + " 1000     ";
  }
  writeFile("HIGHTREB.DAT", table);
  constexpr int programs = 8;
  std::vector<std::thread> storing;
  storing.reserve(programs);
  std::vector<int> ranks(programs, -1);
  for (int i = 0; i < programs; ++i) {
    storing.emplace_back([&, i] {
      PosixFileSystem own(directory.path().string());
      ranks[static_cast<std::size_t>(i)] =
          scores::storeScore(own, scores::HighScoreTable::treble, "P" + std::to_string(i),
                             5000.0F + static_cast<float>(i), 1000);
    });
  }
  for (std::thread& program : storing) program.join();
  const auto records = scores::readTable(files, scores::HighScoreTable::treble);
  for (int i = 0; i < programs; ++i) {
    // The best first: P7 at rank 1 down to P0 at rank 8, then the two best of the old records.
    EXPECT_EQ(records[static_cast<std::size_t>(programs - 1 - i)].name.substr(0, 2), "P" + std::to_string(i));
    EXPECT_GE(ranks[static_cast<std::size_t>(i)], 1);
  }
  EXPECT_EQ(records[8].name.substr(0, 4), "OLD1");
  EXPECT_EQ(records[9].name.substr(0, 4), "OLD2");
}

TEST_F(PosixFilesTest, LeftoversOfDeadProgramsGoButNotThoseOfOneStoring) {
  store("HIGHALT.DAT", {{1, "abc"}});
  const std::vector<std::string> leftovers = {"HIGHALT.DAT.4242.new", "HIGHALT.DAT.aB3xYz.new"};
  const std::vector<std::string> others = {"HIGHALT.DATX.new", "HIGHALT.DAT.a-b.new",
                                           "HIGHBASS.DAT.aB3xYz.new", "HIGHALT.DAT.keep"};
  for (const auto& name : leftovers) writeFile(name, "x");
  for (const auto& name : others) writeFile(name, "x");
  {
    // Another program is storing: its new file may be among them.
    PosixFileSystem other(directory.path().string());
    RecordFile storing(other, "HIGHALT.DAT", {3}, RecordAccess::update);
    files.removeLeftovers("HIGHALT.DAT");
    for (const auto& name : leftovers) EXPECT_TRUE(fs::exists(path(name))) << name;
  }
  files.removeLeftovers("HIGHALT.DAT");
  for (const auto& name : leftovers) EXPECT_FALSE(fs::exists(path(name))) << name;
  for (const auto& name : others) EXPECT_TRUE(fs::exists(path(name))) << name;
  EXPECT_EQ(fileBytes("HIGHALT.DAT"), "abc");
}

TEST_F(PosixFilesTest, TextFilesReadLineByLineWhateverTheLineEnds) {
  const struct {
    const char* what;
    std::string bytes;
    std::vector<std::string> lines;
  } cases[] = {
      {"CR LF", "one\r\ntwo\r\n", {"one", "two"}},
      {"last line without its end", "one\r\ntwo", {"one", "two"}},
      {"plain LF", "one\ntwo\n\nfour", {"one", "two", "", "four"}},
      {"empty file", "", {}},
      {"blank lines only", "\r\n\r\n", {"", ""}},
      {"a line longer than a read", std::string(10000, 'x') + "\r\nend", {std::string(10000, 'x'), "end"}},
      {"CP437 and control bytes", "\x1b[2J\xdb\xb1\r\n", {"\x1b[2J\xdb\xb1"}},
  };
  for (const auto& c : cases) {
    writeFile("T.DOC", c.bytes);
    const auto text = files.openTextFile("T.DOC");
    std::vector<std::string> lines;
    while (!text->atEnd()) lines.push_back(text->readLine());
    EXPECT_EQ(lines, c.lines) << c.what;
  }
}

}  // namespace
}  // namespace stavorix::platform
