#include "platform/record_file.h"

#include <stdexcept>

namespace stavorix::platform {

RecordFile::RecordFile(FileSystem& files, const std::vector<int>& fieldWidths) : files_(files) {
  std::size_t length = 0;
  for (const int width : fieldWidths) {
    if (width <= 0) throw std::invalid_argument("a record field needs a width above 0");
    offsets_.push_back(length);
    widths_.push_back(static_cast<std::size_t>(width));
    length += static_cast<std::size_t>(width);
  }
  buffer_.assign(length, ' ');
}

void RecordFile::open(std::string_view name) { files_.openRecordFile(name, recordLength()); }

void RecordFile::setField(std::size_t field, std::string_view text) {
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
  std::string record = files_.readRecord(n);
  // The file system hands back exactly one record; anything else is made to fit the buffer.
  record.resize(buffer_.size(), ' ');
  buffer_ = std::move(record);
}

void RecordFile::write(int n) { files_.writeRecord(n, buffer_); }

void RecordFile::close() { files_.closeFile(); }

}  // namespace stavorix::platform
