#pragma once
// Files through POSIX calls, in one directory (the program's working directory, or a test's own).

#include "host/backend_only.h"

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"

namespace stavorix::platform {

class PosixFileSystem final : public FileSystem {
 public:
  explicit PosixFileSystem(std::string directory = ".");
  ~PosixFileSystem() override;
  PosixFileSystem(const PosixFileSystem&) = delete;
  PosixFileSystem& operator=(const PosixFileSystem&) = delete;

  void openRecordFile(std::string_view name, int recordLength) override;
  std::string readRecord(int n) override;
  void writeRecord(int n, std::string_view bytes) override;

  void openTextFile(std::string_view name) override;
  bool atEnd() override;
  std::string readLine() override;
  LinePart readLinePart(std::size_t most) override;

  void closeFile() override;
  void closeAll() override;

  // How many files are open now: 0 or 1.
  int openCount() const { return fd_ >= 0 ? 1 : 0; }

 private:
  std::string pathOf(std::string_view name) const;
  // Fills the read buffer from the text file; false at the end of the file.
  bool fillBuffer();
  // Writes all the bytes at the offset of the open file.
  void writeAt(off_t offset, std::string_view bytes);

  std::string directory_;
  int fd_ = -1;
  int recordLength_ = 0;
  bool written_ = false;
  // Text reading.
  std::vector<char> buffer_;
  std::size_t bufferPos_ = 0;
  bool eof_ = false;
};

}  // namespace stavorix::platform
