#include "platform/record_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/failure.h"
#include "host/posix_files.h"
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

TEST_F(FileTest, WritingOnePastTheEndLengthensTheFileByOneRecord) {
  RecordFile file(files, {3});
  file.open("NEW.DAT");  // created empty
  EXPECT_TRUE(std::filesystem::exists(path("NEW.DAT")));
  EXPECT_EQ(fileBytes("NEW.DAT"), "");
  for (const char* text : {"one", "two", "six"}) {
    file.setField(0, text);
    file.write(static_cast<int>(std::filesystem::file_size(path("NEW.DAT")) / 3 + 1));
  }
  file.setField(0, "TWO");
  file.write(2);
  file.close();
  EXPECT_EQ(fileBytes("NEW.DAT"), "oneTWOsix");
  EXPECT_EQ(files.openCount(), 0);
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
  files.openTextFile("T.DOC");
  RecordFile file(files, {2});
  file.open("R.DAT");
  EXPECT_EQ(files.openCount(), 1);
  file.setField(0, "ok");
  file.write(1);
  files.openTextFile("T.DOC");
  EXPECT_EQ(files.openCount(), 1);
  EXPECT_EQ(files.readLine(), "line");
  files.closeAll();
  EXPECT_EQ(files.openCount(), 0);
  EXPECT_EQ(fileBytes("R.DAT"), "ok");
}

// Refusals of the system. The tests run as root, so permission bits stop nothing: a directory where
// the file belongs and a link to /dev/full (every write: no space left) stand in for them.
TEST_F(FileTest, EveryRefusalBecomesAFailureWithCodeAndPlace) {
  std::filesystem::create_directory(path("DIR.DAT"));
  std::filesystem::create_symlink("/dev/full", path("FULL.DAT"));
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
  EXPECT_EQ(failure([&] { files.openTextFile("MISSING.DOC"); }),
            P(FailureCode::fileNotFound, FailurePlace::textFileOpen));
  EXPECT_EQ(failure([&] { files.openTextFile("DIR.DAT"); }),
            P(FailureCode::notAFile, FailurePlace::textFileOpen));
  EXPECT_EQ(failure([&] { file.open("DIR.DAT"); }), P(FailureCode::notAFile, FailurePlace::recordFileOpen));
  EXPECT_EQ(failure([&] { file.open("NO/SUCH/DIR.DAT"); }),
            P(FailureCode::fileNotFound, FailurePlace::recordFileOpen));
  file.open("FULL.DAT");
  EXPECT_EQ(failure([&] { file.write(1); }), P(FailureCode::diskFull, FailurePlace::recordWrite));
  EXPECT_EQ(failure([&] { file.write(3); }), P(FailureCode::diskFull, FailurePlace::recordWrite));
  // The failed file can still be closed, and the next open works.
  files.closeAll();
  EXPECT_EQ(files.openCount(), 0);
  file.open("GOOD.DAT");
  file.setField(0, "fine");
  file.write(1);
  file.close();
  EXPECT_EQ(fileBytes("GOOD.DAT"), "fine ");
}

}  // namespace
}  // namespace stavorix::platform
