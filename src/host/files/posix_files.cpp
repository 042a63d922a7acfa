// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/files/host_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <map>
#include <stdexcept>

#include "host/files/file_access.h"
#include "host/files/file_descriptor.h"
#include "host/files/file_failure.h"
#include "host/files/table_storing.h"
#include "host/files/text_file.h"

namespace stavorix::platform {
namespace {

// How often an update looks again when the table it opened was replaced or made by another program
// meanwhile, before it gives up.
constexpr int mostOpenTries = 100;

class PosixRecords final : public OpenRecords {
 public:
  PosixRecords(PosixFileSystem& files, std::string path, int recordLength, RecordAccess access)
      : open_(files), path_(std::move(path)), recordLength_(recordLength), access_(access) {
    open_.noting([&] { access == RecordAccess::update ? openForUpdate() : openForReading(); });
  }

  bool exists() const override { return exists_; }

  std::string readRecord(int n) override {
    return open_.noting([&] {
      if (n < 1) throw std::invalid_argument("records are numbered from 1");
      if (const auto found = written_.find(n); found != written_.end()) return found->second;
      const auto length = static_cast<std::size_t>(recordLength_);
      std::string record =
          fd_.valid() ? readAt(fd_.get(), path_, static_cast<off_t>(n - 1) * recordLength_, length) : "";
      record.resize(length, ' ');  // past the end: the rest of the record is blank
      return record;
    });
  }

  void writeRecord(int n, std::string_view bytes) override {
    if (n < 1) throw std::invalid_argument("records are numbered from 1");
    if (access_ != RecordAccess::update)
      throw std::logic_error("a record file opened for reading is written");
    std::string record(bytes.substr(0, static_cast<std::size_t>(recordLength_)));
    record.resize(static_cast<std::size_t>(recordLength_), ' ');
    written_[n] = std::move(record);
  }

  void commit() override {
    if (access_ != RecordAccess::update) throw std::logic_error("a record file opened for reading is stored");
    if (written_.empty()) return;
    if (replaced_) throw std::logic_error("a replaced record file is stored again");
    open_.noting([&] { store(); });
  }

 private:
  void openForReading() {
    // Before a score is stored, the refusals storing would meet at its open come now.
    const bool forStoring = access_ == RecordAccess::readForStoring;
    fd_ = openSafely(path_, forStoring ? OpenFor::writing : OpenFor::reading, FailurePlace::recordFileOpen,
                     forStoring ? FailurePlace::recordWrite : FailurePlace::recordFileOpen);
    if (!fd_.valid()) {
      if (!isMissing(path_)) failFile(FailurePlace::recordFileOpen, path_, "opening", ENOENT);
      // A missing table is made when it is stored: its directory must take a new file.
      if (forStoring && ::faccessat(AT_FDCWD, parentOf(path_).c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
        failFile(FailurePlace::recordWrite, path_, "making the table", errno);
      }
      return;
    }
    struct stat info {};
    if (::fstat(fd_.get(), &info) != 0) failFile(FailurePlace::recordFileOpen, path_, "opening", errno);
    if (S_ISDIR(info.st_mode) || S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode))
      notAFile(FailurePlace::recordFileOpen);
    if (forStoring && !S_ISREG(info.st_mode)) notAFile(FailurePlace::recordWrite);
    exists_ = true;
    // Another program that is storing into the table finishes first; one that replaces it leaves
    // this one whole.
    if (lockFile(fd_.get(), LockKind::shared, lockWaitSeconds()) == LockResult::timedOut) {
      lockedOut(FailurePlace::recordRead);
    }
  }

  void openForUpdate() {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                               std::chrono::duration<double>(lockWaitSeconds()));
    bool made = false;
    for (int tries = 0;; ++tries) {
      if (tries == mostOpenTries) {
        failFile(FailurePlace::recordWrite, FailureCode::otherFailure, path_, "opening",
                 "replaced by other programs again and again");
      }
      fd_ = openSafely(path_, OpenFor::writing, FailurePlace::recordFileOpen, FailurePlace::recordWrite);
      if (!fd_.valid()) {
        if (!isMissing(path_)) failFile(FailurePlace::recordFileOpen, path_, "opening", ENOENT);
        // Made empty now, which reads as blank as a missing one, so that the lock has a file to hold.
        fd_ = createTable(path_);
        if (!fd_.valid()) continue;  // made by another program meanwhile: that one is the table
        made = true;
      }
      struct stat info {};
      if (::fstat(fd_.get(), &info) != 0) failFile(FailurePlace::recordFileOpen, path_, "opening", errno);
      if (S_ISDIR(info.st_mode) || S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode))
        notAFile(FailurePlace::recordFileOpen);
      // A device, or anything else that is no regular file, is never written.
      if (!S_ISREG(info.st_mode)) notAFile(FailurePlace::recordWrite);
      const double left = std::chrono::duration<double>(deadline - std::chrono::steady_clock::now()).count();
      if (lockFile(fd_.get(), LockKind::exclusive, std::max(left, 0.0)) == LockResult::timedOut) {
        lockedOut(FailurePlace::recordWrite);
      }
      // The lock was waited for: the table may have been replaced by the program that held it.
      if (stillNamed(fd_.get(), path_)) break;
    }
    exists_ = !made;
  }

  [[noreturn]] void notAFile(FailurePlace place) const {
    failFile(place, FailureCode::notAFile, path_, "opening", "not a regular file");
  }

  [[noreturn]] void lockedOut(FailurePlace place) const {
    failFile(place, FailureCode::otherFailure, path_, "locking", "another program kept the table locked");
  }

  void store() {
    const auto length = static_cast<std::size_t>(recordLength_);
    const off_t first = static_cast<off_t>(written_.begin()->first - 1) * recordLength_;
    const off_t end = static_cast<off_t>(written_.rbegin()->first) * recordLength_;
    // The file up to the last record written, as it will be. Records past the end of a short file
    // read as blanks, so blanks, not a hole of zero bytes, fill the gap to one written beyond them.
    std::string head = readAt(fd_.get(), path_, 0, static_cast<std::size_t>(end));
    const auto kept = static_cast<off_t>(head.size());
    head.resize(static_cast<std::size_t>(end), ' ');
    for (const auto& [n, record] : written_)
      head.replace(static_cast<std::size_t>(n - 1) * length, length, record);
    replaced_ = storeTable(fd_.get(), path_, head, std::min(first, kept));
  }

  PosixFileSystem::OpenFile open_;
  std::string path_;
  int recordLength_;
  RecordAccess access_;
  Descriptor fd_;
  bool exists_ = false;
  bool replaced_ = false;               // stored by a new file: fd_ is the old one
  std::map<int, std::string> written_;  // records written, by number
};

class PosixText final : public TextReader {
 public:
  PosixText(PosixFileSystem& files, const std::string& path)
      : open_(files), file_(open_.noting([&] { return std::make_unique<PosixTextFile>(path); })) {}
  bool atEnd() override {
    return open_.noting([&] { return file_->atEnd(); });
  }
  std::string readLine() override {
    return open_.noting([&] { return file_->readLine(); });
  }
  LinePart readLinePart(std::size_t most) override {
    return open_.noting([&] { return file_->readLinePart(most); });
  }

 private:
  PosixFileSystem::OpenFile open_;
  std::unique_ptr<PosixTextFile> file_;
};

}  // namespace

PosixFileSystem::OpenFile::OpenFile(PosixFileSystem& files) : files_(files) {
  // One file at a time: a second one open means a handle was kept where it should have gone.
  if (files_.openCount_ != 0) throw std::logic_error("a file is opened while another is open");
  ++files_.openCount_;
}

PosixFileSystem::OpenFile::~OpenFile() { --files_.openCount_; }

PosixFileSystem::PosixFileSystem(std::string directory, std::string fallbackDirectory)
    : directory_(std::move(directory)), fallbackDirectory_(std::move(fallbackDirectory)) {}

std::string PosixFileSystem::pathOf(std::string_view name) const {
  return directory_ + "/" + std::string(name);
}

std::string PosixFileSystem::textPathOf(std::string_view name) const {
  std::string path = pathOf(name);
  if (fallbackDirectory_.empty()) return path;
  // Only a file that is not there at all is looked for elsewhere; one that cannot be read is reported.
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0 || errno != ENOENT) return path;
  return fallbackDirectory_ + "/" + std::string(name);
}

std::unique_ptr<OpenRecords> PosixFileSystem::openRecordFile(std::string_view name, int recordLength,
                                                             RecordAccess access) {
  return std::make_unique<PosixRecords>(*this, pathOf(name), recordLength, access);
}

std::unique_ptr<TextReader> PosixFileSystem::openTextFile(std::string_view name) {
  return std::make_unique<PosixText>(*this, textPathOf(name));
}

void PosixFileSystem::removeLeftovers(std::string_view name) {
  if (openCount_ != 0) throw std::logic_error("a file is opened while another is open");
  platform::removeLeftovers(pathOf(name));
}

bool PosixFileSystem::mayClearTables() const {
  struct stat info {};
  // A directory that cannot be looked at cannot be cleared in either: the clear itself reports why.
  if (::stat(directory_.c_str(), &info) != 0) return true;
  // Group or others may write: an access list shows its widest grant in the group bits, so a
  // directory shared that way counts as shared too.
  if ((info.st_mode & (S_IWGRP | S_IWOTH)) == 0) return true;
  const uid_t user = ::geteuid();
  return user == 0 || user == info.st_uid;
}

}  // namespace stavorix::platform
