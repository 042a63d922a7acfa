// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Files through POSIX calls, in one directory (the program's data directory, or a test's own). A text
// file to be read that the directory lacks is read from the fallback directory when one is given: the
// instructions installed with the program.
//
// A record file opened for update is locked against the other programs that share the table (see
// file_access.h), read as it stands once the lock is held, and stored in one step (table_storing.h).

#include "host/backend_only.h"

#include <memory>
#include <string>
#include <string_view>

#include "platform/failure.h"
#include "platform/files.h"

namespace stavorix::platform {

class PosixFileSystem final : public FileSystem {
 public:
  explicit PosixFileSystem(std::string directory = ".", std::string fallbackDirectory = {});

  std::unique_ptr<OpenRecords> openRecordFile(std::string_view name, int recordLength,
                                              RecordAccess access) override;
  std::unique_ptr<TextReader> openTextFile(std::string_view name) override;
  void removeLeftovers(std::string_view name) override;
  bool mayClearTables() const override;
  std::string lastFailure() const override { return lastFailure_; }

  // How many files are open now: 0 or 1.
  int openCount() const { return openCount_; }

  // Counts a file as open for as long as it lives; refuses a second one. Notes the failures thrown
  // through it.
  class OpenFile {
   public:
    explicit OpenFile(PosixFileSystem& files);
    ~OpenFile();
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    OpenFile(OpenFile&&) = delete;
    OpenFile& operator=(OpenFile&&) = delete;
    // Runs the operation; a failure it throws is noted as the file system's last.
    template <typename Operation>
    auto noting(Operation&& operation) -> decltype(operation()) {
      try {
        return operation();
      } catch (const PlatformError& failure) {
        files_.lastFailure_ = failure.what();
        throw;
      }
    }

   private:
    PosixFileSystem& files_;
  };

 private:
  std::string pathOf(std::string_view name) const;
  // The path a text file is read from: in the directory, or else in the fallback directory.
  std::string textPathOf(std::string_view name) const;

  std::string directory_;
  std::string fallbackDirectory_;
  int openCount_ = 0;
  std::string lastFailure_;
};

}  // namespace stavorix::platform
