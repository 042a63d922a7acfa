// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A text file read in parts of bounded size.

#include "host/backend_only.h"

#include <cstddef>
#include <string>
#include <vector>

#include "host/files/file_descriptor.h"
#include "platform/files.h"

namespace stavorix::platform {

class PosixTextFile final : public TextReader {
 public:
  // Opens a regular file for reading; fails, as a text file open, when it is missing or no regular
  // file.
  explicit PosixTextFile(const std::string& path);

  bool atEnd() override;
  std::string readLine() override;
  LinePart readLinePart(std::size_t most) override;

 private:
  // Fills the read buffer from the file; false at the end of the file.
  bool fillBuffer();

  std::string path_;
  Descriptor fd_;
  std::vector<char> buffer_;
  std::size_t bufferPos_ = 0;
  bool eof_ = false;
};

}  // namespace stavorix::platform
