#include "host/posix_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/failure.h"

namespace stavorix::platform {
namespace {

[[noreturn]] void fail(FailurePlace place) { throw PlatformError(failureCodeForErrno(errno), place); }

constexpr std::size_t textChunk = 4096;

}  // namespace

PosixFileSystem::PosixFileSystem(std::string directory) : directory_(std::move(directory)) {}

PosixFileSystem::~PosixFileSystem() { closeAll(); }

std::string PosixFileSystem::pathOf(std::string_view name) const {
  return directory_ + "/" + std::string(name);
}

void PosixFileSystem::openRecordFile(std::string_view name, int recordLength) {
  closeAll();
  const std::string path = pathOf(name);
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) fail(FailurePlace::recordFileOpen);
  struct stat info {};
  if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
    ::close(fd);
    throw PlatformError(FailureCode::notAFile, FailurePlace::recordFileOpen);
  }
  fd_ = fd;
  recordLength_ = recordLength;
  written_ = false;
}

std::string PosixFileSystem::readRecord(int n) {
  std::string record(static_cast<std::size_t>(recordLength_), ' ');
  if (fd_ < 0 || n < 1) throw PlatformError(FailureCode::otherFailure, FailurePlace::recordRead);
  const off_t offset = static_cast<off_t>(n - 1) * recordLength_;
  if (::lseek(fd_, offset, SEEK_SET) < 0) fail(FailurePlace::recordRead);
  std::size_t got = 0;
  while (got < record.size()) {
    const ssize_t r = ::read(fd_, record.data() + got, record.size() - got);
    if (r < 0) {
      if (errno == EINTR) continue;
      fail(FailurePlace::recordRead);
    }
    if (r == 0) break;  // past the end: the rest of the record stays blank
    got += static_cast<std::size_t>(r);
  }
  return record;
}

void PosixFileSystem::writeRecord(int n, std::string_view bytes) {
  if (fd_ < 0 || n < 1) throw PlatformError(FailureCode::otherFailure, FailurePlace::recordWrite);
  std::string record(bytes.substr(0, static_cast<std::size_t>(recordLength_)));
  record.resize(static_cast<std::size_t>(recordLength_), ' ');
  const off_t offset = static_cast<off_t>(n - 1) * recordLength_;
  // Records past the end of a short file read as blanks; a record written beyond them puts those
  // blanks into the file rather than leaving a hole of zero bytes.
  struct stat info {};
  if (::fstat(fd_, &info) != 0) fail(FailurePlace::recordWrite);
  if (S_ISREG(info.st_mode) && info.st_size < offset) {
    const std::string gap(static_cast<std::size_t>(offset - info.st_size), ' ');
    writeAt(info.st_size, gap);
  }
  writeAt(offset, record);
  written_ = true;
}

void PosixFileSystem::writeAt(off_t offset, std::string_view bytes) {
  written_ = true;
  if (::lseek(fd_, offset, SEEK_SET) < 0) fail(FailurePlace::recordWrite);
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t w = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (w < 0) {
      if (errno == EINTR) continue;
      fail(FailurePlace::recordWrite);
    }
    done += static_cast<std::size_t>(w);
  }
}

void PosixFileSystem::openTextFile(std::string_view name) {
  closeAll();
  const std::string path = pathOf(name);
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) fail(FailurePlace::textFileOpen);
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    throw PlatformError(FailureCode::notAFile, FailurePlace::textFileOpen);
  }
  // Regular files never block; reading goes on in the ordinary way.
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  fd_ = fd;
  buffer_.clear();
  bufferPos_ = 0;
  eof_ = false;
}

bool PosixFileSystem::fillBuffer() {
  if (bufferPos_ < buffer_.size()) return true;
  if (eof_ || fd_ < 0) return false;
  buffer_.resize(textChunk);
  for (;;) {
    const ssize_t r = ::read(fd_, buffer_.data(), buffer_.size());
    if (r < 0) {
      if (errno == EINTR) continue;
      buffer_.clear();
      fail(FailurePlace::textFileRead);
    }
    buffer_.resize(static_cast<std::size_t>(r));
    bufferPos_ = 0;
    if (r == 0) eof_ = true;
    return r > 0;
  }
}

bool PosixFileSystem::atEnd() { return !fillBuffer(); }

std::string PosixFileSystem::readLine() {
  std::string line;
  for (;;) {
    LinePart part = readLinePart(textChunk);
    line += part.text;
    if (part.endsLine) return line;
  }
}

FileSystem::LinePart PosixFileSystem::readLinePart(std::size_t most) {
  most = std::max<std::size_t>(most, 1);
  LinePart part;
  while (part.text.size() < most) {
    if (!fillBuffer()) {
      part.endsLine = true;  // the end of the file ends the line
      break;
    }
    const char* from = buffer_.data() + bufferPos_;
    const std::size_t span = std::min(buffer_.size() - bufferPos_, most - part.text.size());
    const auto* newline = static_cast<const char*>(std::memchr(from, '\n', span));
    const std::size_t taken = newline != nullptr ? static_cast<std::size_t>(newline - from) : span;
    part.text.append(from, taken);
    bufferPos_ += taken;
    if (newline != nullptr) {
      ++bufferPos_;
      part.endsLine = true;
      break;
    }
  }
  // A full part: the line may end right after it, so that its end is not left for a part of its own.
  if (!part.endsLine && (!fillBuffer() || buffer_[bufferPos_] == '\n')) {
    if (bufferPos_ < buffer_.size()) ++bufferPos_;
    part.endsLine = true;
  }
  if (part.endsLine && !part.text.empty() && part.text.back() == '\r') part.text.pop_back();
  return part;
}

void PosixFileSystem::closeFile() {
  if (fd_ < 0) return;
  int error = 0;
  if (written_ && ::fdatasync(fd_) != 0 && errno != EINVAL)
    error = errno;  // EINVAL: a device, nothing to sync
  if (::close(fd_) != 0 && error == 0 && errno != EINTR) error = errno;
  fd_ = -1;
  written_ = false;
  closeAll();
  if (error != 0) throw PlatformError(failureCodeForErrno(error), FailurePlace::fileClose);
}

void PosixFileSystem::closeAll() {
  if (fd_ < 0) return;
  // A table written to is on the disk itself before it counts as closed.
  if (written_) ::fdatasync(fd_);
  ::close(fd_);
  fd_ = -1;
  written_ = false;
  // The read buffer goes with the file: nothing of a closed file stays in memory.
  std::vector<char>().swap(buffer_);
  bufferPos_ = 0;
  eof_ = false;
}

}  // namespace stavorix::platform
