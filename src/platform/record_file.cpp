// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/record_file.h"

#include <stdexcept>

namespace stavorix::platform {

// Lays text fields side by side in one blank-filled buffer and passes that buffer whole to and
// from the opened file. The constructor turns widths into running offsets: 4, 10 and 3 give
// offsets 0, 4 and 14 and a length of 17. Fields and records share the buffer, so read() replaces
// whatever was set but not yet written.
RecordFile::RecordFile(FileSystem& files, std::string_view name, const std::vector<int>& fieldWidths,
                       RecordAccess access) {
  std::size_t length = 0;
  for (const int width : fieldWidths) {
    if (width <= 0) throw std::invalid_argument("a record field needs a width above 0");
    offsets_.push_back(length);
    widths_.push_back(static_cast<std::size_t>(width));
    length += static_cast<std::size_t>(width);
  }
  buffer_.assign(length, ' ');
  file_ = files.openRecordFile(name, static_cast<int>(length), access);
}

void RecordFile::setField(std::size_t field, std::string_view text) {
  // at() throws std::out_of_range for an unknown field, before the unchecked offsets_[field] below
  // is reached.
  const std::size_t width = widths_.at(field);
  const std::string_view kept = text.substr(0, width);
  std::string padded(kept);
  padded.resize(width, ' ');
  buffer_.replace(offsets_[field], width, padded);
}

std::string_view RecordFile::field(std::size_t field) const {
  return std::string_view(buffer_).substr(offsets_.at(field), widths_[field]);
}

void RecordFile::read(int n) {
  std::string record = file_->readRecord(n);
  // The file system hands back exactly one record; anything else is made to fit the buffer.
  record.resize(buffer_.size(), ' ');
  buffer_ = std::move(record);
}

void RecordFile::write(int n) { file_->writeRecord(n, buffer_); }

void RecordFile::commit() { file_->commit(); }

}  // namespace stavorix::platform
