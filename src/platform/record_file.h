// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A file of fixed-length records divided into fixed-width text fields, with one record buffer: set
// the fields, write the buffer as a record; read a record, take its fields. The file is open for as
// long as the RecordFile lives; the records written are stored by commit(), and dropped when it goes
// without one.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"

namespace stavorix::platform {

class RecordFile {
 public:
  // Opens the file; the fields, in order, fill the record: its length is the sum of their widths.
  // A missing file reads as blanks and is made when records are stored.
  RecordFile(FileSystem& files, std::string_view name, const std::vector<int>& fieldWidths,
             RecordAccess access);

  // False when the file did not exist when it was opened.
  bool exists() const { return file_->exists(); }
  // Copies the text into the field, left-justified: cut to the field's width or padded with blanks.
  void setField(std::size_t field, std::string_view text);
  // The field's text in the buffer at full width, blanks included.
  std::string_view field(std::size_t field) const;
  // Fills the buffer from record n (from 1). A record beyond the end of the file reads as blanks.
  void read(int n);
  // Writes the buffer as record n. The records written are stored together by commit().
  void write(int n);
  // Stores every record written since the file was opened, all of them or none; throws when the
  // system refuses. The file stays open.
  void commit();

  int recordLength() const { return static_cast<int>(buffer_.size()); }

 private:
  std::vector<std::size_t> offsets_;  // where each field starts in the record
  std::vector<std::size_t> widths_;
  std::string buffer_;
  std::unique_ptr<OpenRecords> file_;
};

}  // namespace stavorix::platform
