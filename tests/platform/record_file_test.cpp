#include "platform/record_file.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "host/posix_files.h"
#include "platform/failure.h"
#include "support/fake_platform.h"

namespace stavorix::platform {
namespace {

struct FileTest : ::testing::Test {
  testing::FakePlatform host;
  PosixFileSystem& files = host.posixFiles();

  std::filesystem::path path(const std::string& name) const { return host.directory() / name; }
  void writeFile(const std::string& name, const std::string& bytes) const { host.writeFile(name, bytes); }
  std::string fileBytes(const std::string& name) const { return host.readFile(name); }
};

TEST_F(FileTest, FieldsAreCutOrPaddedAndFillTheRecordInOrder) {
  RecordFile file(files, {4, 3, 2});
  EXPECT_EQ(file.recordLength(), 9);
  file.setField(0, "ab");
  file.setField(1, "toolong");
  file.setField(2, "");
  EXPECT_EQ(file.field(0), "ab  ");
  EXPECT_EQ(file.field(1), "too");
  EXPECT_EQ(file.field(2), "  ");
  // A shorter text replaces a longer one completely.
  file.setField(1, "x");
  EXPECT_EQ(file.field(1), "x  ");
  file.open("R.DAT");
  file.write(1);
  file.close();
  EXPECT_EQ(fileBytes("R.DAT"), "ab  x    ");
}

TEST_F(FileTest, RecordsAreReadAtTheirOffsetAndBlankBeyondTheEnd) {
  writeFile("R.DAT", std::string("AAAA111\0\x01"
                                 "BBBB222",
                                 16));
  RecordFile file(files, {4, 3, 2});
  file.open("R.DAT");
  file.read(1);
  EXPECT_EQ(file.field(0), "AAAA");
  EXPECT_EQ(file.field(1), "111");
  EXPECT_EQ(file.field(2), std::string("\0\x01", 2));
  file.read(2);  // the file ends inside it
  EXPECT_EQ(file.field(0), "BBBB");
  EXPECT_EQ(file.field(1), "222");
  EXPECT_EQ(file.field(2), "  ");
  file.read(7);
  EXPECT_EQ(file.field(0), "    ");
  file.close();
}

TEST_F(FileTest, RecordsWrittenAreStoredTogetherWhenTheFileIsClosed) {
  RecordFile file(files, {3});
  const auto readBack = [&](int n) {
    file.read(n);
    return std::string(file.field(0));
  };
  // A missing file opens for reading as an empty one, and is made only when records are stored.
  EXPECT_FALSE(files.openRecordFile("NEW.DAT", 3));
  const std::pair<int, const char*> records[] = {{1, "one"}, {2, "two"}, {3, "six"}};
  for (const auto& [n, text] : records) {
    file.setField(0, text);
    file.write(n);
  }
  EXPECT_EQ(readBack(2), "two") << "a record written reads back before it is stored";
  file.setField(0, "TWO");
  file.write(2);
  EXPECT_FALSE(std::filesystem::exists(path("NEW.DAT")));
  file.close();
  EXPECT_EQ(fileBytes("NEW.DAT"), "oneTWOsix");
  EXPECT_EQ(files.openCount(), 0);

  // Written beyond the end: blanks fill the gap, not zero bytes.
  EXPECT_TRUE(files.openRecordFile("NEW.DAT", 3));
  file.setField(0, "fiv");
  file.write(5);
  file.close();
  EXPECT_EQ(fileBytes("NEW.DAT"), "oneTWOsix   fiv");

  // Closed without storing (the error handling, a restart): the file stays as it was.
  file.open("NEW.DAT");
  file.setField(0, "XXX");
  file.write(1);
  file.write(9);
  files.closeAll();
  EXPECT_EQ(fileBytes("NEW.DAT"), "oneTWOsix   fiv");
}

// What stands in a record file's place decides how it is stored: a regular file is replaced by a new
// one (a new inode, its mode kept), a link has the file it leads to replaced, a file of several hard
// links and a device are written in place. Every time the bytes past the records written stay, and
// nothing is left beside the file.
TEST_F(FileTest, StoringKeepsWhatStandsInTheFilesPlace) {
  namespace fs = std::filesystem;
  const std::string before = "aaabbbccc-tail";
  const std::string after = "aaaXXXYYY-tail";
  fs::create_directory(path("sub"));
  const struct {
    const char* what;
    std::function<void()> make;
    fs::path stored;  // where the bytes end up
    bool sameInode;
    bool isLink;
  } cases[] = {
      {"regular file", [&] { writeFile("R.DAT", before); }, path("R.DAT"), false, false},
      {"link to a file elsewhere",
       [&] {
         writeFile("sub/T.DAT", before);
         fs::create_symlink("sub/T.DAT", path("R.DAT"));
       },
       path("sub/T.DAT"), false, true},
      {"hard link",
       [&] {
         writeFile("sub/T.DAT", before);
         fs::create_hard_link(path("sub/T.DAT"), path("R.DAT"));
       },
       path("sub/T.DAT"), true, false},
  };
  for (const auto& c : cases) {
    fs::remove_all(path("R.DAT"));
    fs::remove_all(path("sub"));
    fs::create_directory(path("sub"));
    c.make();
    fs::permissions(c.stored, fs::perms(0640));
    struct stat old {};
    ASSERT_EQ(::stat(c.stored.c_str(), &old), 0);

    RecordFile file(files, {3});
    EXPECT_TRUE(files.openRecordFile("R.DAT", 3)) << c.what;
    file.setField(0, "YYY");
    file.write(3);
    file.setField(0, "XXX");
    file.write(2);
    file.close();

    EXPECT_EQ(host.readFile(c.stored.lexically_relative(host.directory())), after) << c.what;
    EXPECT_EQ(fs::is_symlink(path("R.DAT")), c.isLink) << c.what;
    struct stat now {};
    ASSERT_EQ(::stat(c.stored.c_str(), &now), 0);
    EXPECT_EQ(now.st_ino == old.st_ino, c.sameInode) << c.what;
    EXPECT_EQ(now.st_mode & 07777, 0640U) << c.what;
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(host.directory())) {
      names.push_back(entry.path().lexically_relative(host.directory()).string());
    }
    std::sort(names.begin(), names.end());
    std::vector<std::string> expected = {"R.DAT", "sub"};
    if (c.stored != path("R.DAT")) expected.emplace_back("sub/T.DAT");
    EXPECT_EQ(names, expected) << c.what;
  }
}

TEST_F(FileTest, TextFilesReadLineByLineWhateverTheLineEnds) {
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
    files.openTextFile("T.DOC");
    std::vector<std::string> lines;
    while (!files.atEnd()) lines.push_back(files.readLine());
    files.closeAll();
    EXPECT_EQ(lines, c.lines) << c.what;
  }
}

TEST_F(FileTest, OnlyOneFileIsOpenAtATime) {
  writeFile("T.DOC", "line\r\n");
  writeFile("R.DAT", "no");
  files.openTextFile("T.DOC");
  RecordFile file(files, {2});
  file.open("R.DAT");
  EXPECT_EQ(files.openCount(), 1);
  file.setField(0, "ok");
  file.write(1);
  // Opening another file closes the record file, and what was not stored is dropped with it.
  files.openTextFile("T.DOC");
  EXPECT_EQ(files.openCount(), 1);
  EXPECT_EQ(files.readLine(), "line");
  files.closeAll();
  EXPECT_EQ(files.openCount(), 0);
  EXPECT_EQ(fileBytes("R.DAT"), "no");
}

// Refusals of the system. The tests run as root, so permission bits stop nothing: a directory, a FIFO,
// a socket, a dangling link where the file belongs and a link to /dev/full (every write: no space
// left) stand in for them. Nothing waits on the FIFO; /dev/null takes what is stored and reads empty.
TEST_F(FileTest, EveryRefusalBecomesAFailureWithCodeAndPlace) {
  std::filesystem::create_directory(path("DIR.DAT"));
  std::filesystem::create_symlink("/dev/full", path("FULL.DAT"));
  std::filesystem::create_symlink("/dev/null", path("NULL.DAT"));
  std::filesystem::create_symlink("nowhere/LOST.DAT", path("LOST.DAT"));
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

  const auto failure = [](auto&& operation) -> std::pair<FailureCode, FailurePlace> {
    try {
      operation();
    } catch (const PlatformError& error) {
      return {error.code(), error.place()};
    }
    return {FailureCode{0}, FailurePlace{0}};
  };
  RecordFile file(files, {5});
  using P = std::pair<FailureCode, FailurePlace>;
  const P notAFileToRead(FailureCode::notAFile, FailurePlace::textFileOpen);
  const P notARecordFile(FailureCode::notAFile, FailurePlace::recordFileOpen);
  EXPECT_EQ(failure([&] { files.openTextFile("MISSING.DOC"); }),
            P(FailureCode::fileNotFound, FailurePlace::textFileOpen));
  for (const char* name : {"DIR.DAT", "FIFO.DAT", "SOCK.DAT", "NULL.DAT"}) {
    EXPECT_EQ(failure([&] { files.openTextFile(name); }), notAFileToRead) << name;
  }
  for (const char* name : {"DIR.DAT", "FIFO.DAT", "SOCK.DAT"}) {
    EXPECT_EQ(failure([&] { file.open(name); }), notARecordFile) << name;
  }
  EXPECT_EQ(failure([&] { file.open("LOST.DAT"); }),
            P(FailureCode::fileNotFound, FailurePlace::recordFileOpen));
  EXPECT_EQ(failure([&] { file.open("NO/SUCH/DIR.DAT"); }),
            P(FailureCode::fileNotFound, FailurePlace::recordFileOpen));
  EXPECT_EQ(files.openCount(), 0);
  // Refused when stored, at the close.
  file.open("FULL.DAT");
  file.write(1);
  file.write(3);
  EXPECT_EQ(failure([&] { file.close(); }), P(FailureCode::diskFull, FailurePlace::recordWrite));
  EXPECT_EQ(files.openCount(), 0);
  file.open("NULL.DAT");
  file.write(2);
  file.close();
  file.open("NULL.DAT");
  file.read(2);
  EXPECT_EQ(file.field(0), "     ");
  // The failed files can still be closed, the next open works, and every link is still a link.
  files.closeAll();
  EXPECT_EQ(files.openCount(), 0);
  file.open("GOOD.DAT");
  file.setField(0, "fine");
  file.write(1);
  file.close();
  EXPECT_EQ(fileBytes("GOOD.DAT"), "fine ");
  for (const char* name : {"FULL.DAT", "NULL.DAT", "LOST.DAT"}) {
    EXPECT_TRUE(std::filesystem::is_symlink(path(name))) << name;
  }
  EXPECT_FALSE(std::filesystem::exists(path("nowhere")));
  ::close(listening);
}

}  // namespace
}  // namespace stavorix::platform
