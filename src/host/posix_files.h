#pragma once
// Files through POSIX calls, in one directory (the program's data directory, or a test's own). A text
// file to be read that the directory lacks is read from the fallback directory when one is given: the
// instructions installed with the program.
//
// Records written to a record file are held in memory until it is closed, then stored in one step:
// a regular file is replaced by a new one (written beside it, synced, renamed over it, its directory
// synced), so that a crash, a power cut or a refusal at any moment leaves the old file or the new one.
// Where a file cannot be replaced without changing what it is (a device, a file of several hard
// links, one whose directory or owner is not ours to use), the changed block goes in place with one
// write: that cannot be torn by the program dying, and a refused write leaves the file as it was.

#include "host/backend_only.h"

#include <sys/types.h>

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"

struct stat;

namespace stavorix::platform {

class PosixFileSystem final : public FileSystem {
 public:
  explicit PosixFileSystem(std::string directory = ".", std::string fallbackDirectory = {});
  ~PosixFileSystem() override;
  PosixFileSystem(const PosixFileSystem&) = delete;
  PosixFileSystem& operator=(const PosixFileSystem&) = delete;

  bool openRecordFile(std::string_view name, int recordLength) override;
  std::string readRecord(int n) override;
  void writeRecord(int n, std::string_view bytes) override;

  void openTextFile(std::string_view name) override;
  bool atEnd() override;
  std::string readLine() override;
  LinePart readLinePart(std::size_t most) override;

  void closeFile() override;
  void closeAll() override;

  // How many files are open now: 0 or 1. A record file opened while missing counts: records can be
  // written to it.
  int openCount() const { return recordOpen_ || fd_ >= 0 ? 1 : 0; }

 private:
  std::string pathOf(std::string_view name) const;
  // The path a text file is read from: in the directory, or else in the fallback directory.
  std::string textPathOf(std::string_view name) const;
  // Fills the read buffer from the text file; false at the end of the file.
  bool fillBuffer();
  // Up to `length` bytes of the open record file from the offset; fewer at its end.
  std::string readAt(off_t offset, std::size_t length) const;
  // Stores the records written, as closeFile() promises.
  void storeRecords();
  // Writes a new file with the head and then the open file's bytes from `tailFrom` on, and renames it
  // over `target`; with `original`, the new file takes its mode and owner. False, having changed
  // nothing, when the new file cannot be made there or given the owner: then the file is written in
  // place instead.
  bool replaceFile(const std::string& target, const std::string& head, off_t tailFrom,
                   const struct stat* original);

  std::string directory_;
  std::string fallbackDirectory_;
  int fd_ = -1;
  // The record file.
  bool recordOpen_ = false;
  bool exists_ = false;  // false: it was missing when opened, and is made when stored
  std::string recordPath_;
  int recordLength_ = 0;
  std::map<int, std::string> written_;  // records written and not yet stored, by number
  // Text reading.
  std::vector<char> buffer_;
  std::size_t bufferPos_ = 0;
  bool eof_ = false;
};

}  // namespace stavorix::platform
