#pragma once
// A file of fixed-length records divided into fixed-width text fields, with one record buffer: set
// the fields, write the buffer as a record; read a record, take its fields. The bytes go through the
// program's one FileSystem, so opening a record file closes whatever file was open before.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"

namespace stavorix::platform {

class RecordFile {
 public:
  // The fields, in order, fill the record: its length is the sum of their widths.
  RecordFile(FileSystem& files, const std::vector<int>& fieldWidths);

  // Opens the file for reading; a missing one reads as blanks and is made when records are stored.
  void open(std::string_view name);
  // Copies the text into the field, left-justified: cut to the field's width or padded with blanks.
  void setField(std::size_t field, std::string_view text);
  // The field's text in the buffer at full width, blanks included.
  std::string_view field(std::size_t field) const;
  // Fills the buffer from record n (from 1). A record beyond the end of the file reads as blanks.
  void read(int n);
  // Writes the buffer as record n. The records written are stored together when the file is closed.
  void write(int n);
  // Stores every record written since the file was opened, all of them or none, and closes it;
  // throws when the system refuses.
  void close();

  int recordLength() const { return static_cast<int>(buffer_.size()); }

 private:
  FileSystem& files_;
  std::vector<std::size_t> offsets_;  // where each field starts in the record
  std::vector<std::size_t> widths_;
  std::string buffer_;
};

}  // namespace stavorix::platform
