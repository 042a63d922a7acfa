// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/record_file.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "support/memory_files.h"

namespace stavorix::platform {
namespace {

// Checks RecordFile against a file system held in memory: fields of fixed width are set in a
// buffer, write places the buffer at a record's position, and commit makes the result last. Fields
// count from 0 and records from 1. The remaining tests cover reading past the end and how long the
// file stays open.
TEST(RecordFile, FieldsAreCutOrPaddedAndFillTheRecordInOrder) {
  testing::MemoryFileSystem files;
  RecordFile file(files, "R.DAT", {4, 3, 2}, RecordAccess::update);
  EXPECT_EQ(file.recordLength(), 9);
  file.setField(0, "ab");
  file.setField(1, "toolong");
  file.setField(2, "");
  EXPECT_EQ(file.field(0), "ab  ");
  EXPECT_EQ(file.field(1), "too");
  EXPECT_EQ(file.field(2), "  ");
  // A shorter text replaces a longer one completely.
  file.setField(1, "x");
  // The new text is padded to the full width of 3, so nothing of "too" remains behind the x.
  EXPECT_EQ(file.field(1), "x  ");
  file.write(1);
  file.commit();
  EXPECT_EQ(files.readFile("R.DAT"), "ab  x    ");
}

TEST(RecordFile, RecordsAreReadAtTheirOffsetAndBlankBeyondTheEnd) {
  testing::MemoryFileSystem files;
  // The length is given because the data holds a zero byte, which would otherwise end the string.
  // The literal is split so that the B's are not read as more hex digits. 16 bytes are one record
  // of 9 and 7 bytes of a second.
  files.writeFile("R.DAT", std::string("AAAA111\0\x01"
                                       "BBBB222",
                                       16));
  RecordFile file(files, "R.DAT", {4, 3, 2}, RecordAccess::read);
  file.read(1);
  EXPECT_EQ(file.field(0), "AAAA");
  EXPECT_EQ(file.field(1), "111");
  EXPECT_EQ(file.field(2), std::string("\0\x01", 2));
  file.read(2);  // the file ends inside it
  EXPECT_EQ(file.field(0), "BBBB");
  EXPECT_EQ(file.field(1), "222");
  EXPECT_EQ(file.field(2), "  ");
  // Record 7 would start at byte 54, far past the end. The read succeeds and blanks the buffer, so
  // nothing of record 2 is left in it.
  file.read(7);
  EXPECT_EQ(file.field(0), "    ");
}

// The file is open exactly as long as its RecordFile lives, and what was written goes with it unless
// committed.
TEST(RecordFile, TheFileClosesWithItsHandleAndDropsWhatWasNotStored) {
  testing::MemoryFileSystem files;
  files.writeFile("R.DAT", "old");
  {
    RecordFile file(files, "R.DAT", {3}, RecordAccess::update);
    EXPECT_EQ(files.openCount(), 1);
    // Just one file may be open at a time, so a second RecordFile is refused while the first
    // lives.
    EXPECT_THROW(RecordFile(files, "S.DAT", {3}, RecordAccess::read), std::logic_error);
    file.setField(0, "new");
    file.write(1);
  }
  EXPECT_EQ(files.openCount(), 0);
  EXPECT_EQ(files.readFile("R.DAT"), "old");
  {
    RecordFile reading(files, "R.DAT", {3}, RecordAccess::read);
    EXPECT_THROW(reading.write(1), std::logic_error) << "a file opened for reading is never written";
  }
  EXPECT_THROW(RecordFile(files, "R.DAT", {0}, RecordAccess::read), std::invalid_argument);
  // The refused field width of 0 must not leave the file open, or later opens would fail.
  EXPECT_EQ(files.openCount(), 0);
}

}  // namespace
}  // namespace stavorix::platform
