#include "host/posix_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/failure.h"

namespace stavorix::platform {
namespace {

[[noreturn]] void fail(FailurePlace place) { throw PlatformError(failureCodeForErrno(errno), place); }

[[noreturn]] void notAFile(FailurePlace place) { throw PlatformError(FailureCode::notAFile, place); }

constexpr std::size_t textChunk = 4096;
constexpr std::size_t copyChunk = 65536;

// A descriptor closed when it goes out of scope, unless closed before.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  // Closes it now, and says whether the system took it.
  bool close() {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0 || errno == EINTR;
  }

 private:
  int fd_;
};

std::string parentOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// No entry of that name in a directory that is there: a file to make, not one that failed to open.
// A dangling link is an entry, and is not missing.
bool isMissing(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) == 0 || errno != ENOENT) return false;
  return ::stat(parentOf(path).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool isSocket(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

// Opens for reading without waiting on a device or a FIFO, and without taking a terminal as the
// controlling one. -1 when the file is missing and that is allowed. Directories, FIFOs and sockets
// are refused, and with `regularOnly` every other kind of file that is not a regular one.
int openForReading(const std::string& path, FailurePlace place, bool missingAllowed, bool regularOnly) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    if (error == ENOENT && missingAllowed && isMissing(path)) return -1;
    if (error == ENXIO && isSocket(path)) notAFile(place);
    throw PlatformError(failureCodeForErrno(error), place);
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    const int error = errno;
    ::close(fd);
    throw PlatformError(failureCodeForErrno(error), place);
  }
  const bool refused = regularOnly
                           ? !S_ISREG(info.st_mode)
                           : S_ISDIR(info.st_mode) || S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode);
  if (refused) {
    ::close(fd);
    notAFile(place);
  }
  return fd;
}

// Writes all the bytes at the offset; one call unless the system takes fewer.
void writeAt(int fd, std::string_view bytes, off_t offset) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t w =
        ::pwrite(fd, bytes.data() + done, bytes.size() - done, offset + static_cast<off_t>(done));
    if (w < 0) {
      if (errno == EINTR) continue;
      fail(FailurePlace::recordWrite);
    }
    done += static_cast<std::size_t>(w);
  }
}

// A new file that is taken away again when it goes out of scope, unless kept.
class NewFile {
 public:
  explicit NewFile(std::string path) : path_(std::move(path)) {}
  ~NewFile() {
    if (!kept_) ::unlink(path_.c_str());
  }
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;
  void keep() { kept_ = true; }

 private:
  std::string path_;
  bool kept_ = false;
};

// The file that `path` leads to when it is a link; `path` itself otherwise.
std::string linkTarget(const std::string& path) {
  struct stat entry {};
  if (::lstat(path.c_str(), &entry) != 0 || !S_ISLNK(entry.st_mode)) return path;
  const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
  if (resolved == nullptr) fail(FailurePlace::recordWrite);
  return resolved.get();
}

// Gives the new file `fd` the owner, group and mode of the original; false when the owner or group
// cannot be given.
bool takeOwnerAndMode(int fd, const struct stat& original) {
  struct stat made {};
  if (::fstat(fd, &made) != 0) fail(FailurePlace::recordWrite);
  if ((made.st_uid != original.st_uid || made.st_gid != original.st_gid) &&
      ::fchown(fd, original.st_uid, original.st_gid) != 0) {
    return false;
  }
  // After the owner, which clears the set-id bits.
  if (::fchmod(fd, original.st_mode & 07777) != 0) fail(FailurePlace::recordWrite);
  return true;
}

// Syncs a directory, so that a name just renamed in it is on the disk too.
void syncDirectory(const std::string& directory) {
  Descriptor dir(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() < 0) fail(FailurePlace::recordWrite);
  // EINVAL: a file system that syncs no directories.
  if (::fsync(dir.get()) != 0 && errno != EINVAL) fail(FailurePlace::recordWrite);
}

}  // namespace

PosixFileSystem::PosixFileSystem(std::string directory, std::string fallbackDirectory)
    : directory_(std::move(directory)), fallbackDirectory_(std::move(fallbackDirectory)) {}

PosixFileSystem::~PosixFileSystem() { closeAll(); }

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

bool PosixFileSystem::openRecordFile(std::string_view name, int recordLength) {
  closeAll();
  const std::string path = pathOf(name);
  fd_ = openForReading(path, FailurePlace::recordFileOpen, true, false);
  recordOpen_ = true;
  exists_ = fd_ >= 0;
  recordPath_ = path;
  recordLength_ = recordLength;
  return exists_;
}

std::string PosixFileSystem::readAt(off_t offset, std::size_t length) const {
  std::string bytes(length, '\0');
  std::size_t got = 0;
  while (got < length) {
    const ssize_t r = ::pread(fd_, bytes.data() + got, length - got, offset + static_cast<off_t>(got));
    if (r < 0) {
      if (errno == EINTR) continue;
      fail(FailurePlace::recordRead);
    }
    if (r == 0) break;
    got += static_cast<std::size_t>(r);
  }
  bytes.resize(got);
  return bytes;
}

std::string PosixFileSystem::readRecord(int n) {
  if (!recordOpen_ || n < 1) throw PlatformError(FailureCode::otherFailure, FailurePlace::recordRead);
  if (const auto found = written_.find(n); found != written_.end()) return found->second;
  const auto length = static_cast<std::size_t>(recordLength_);
  std::string record = exists_ ? readAt(static_cast<off_t>(n - 1) * recordLength_, length) : std::string();
  record.resize(length, ' ');  // past the end: the rest of the record is blank
  return record;
}

void PosixFileSystem::writeRecord(int n, std::string_view bytes) {
  if (!recordOpen_ || n < 1) throw PlatformError(FailureCode::otherFailure, FailurePlace::recordWrite);
  std::string record(bytes.substr(0, static_cast<std::size_t>(recordLength_)));
  record.resize(static_cast<std::size_t>(recordLength_), ' ');
  written_[n] = std::move(record);
}

void PosixFileSystem::storeRecords() {
  const auto length = static_cast<std::size_t>(recordLength_);
  const off_t first = static_cast<off_t>(written_.begin()->first - 1) * recordLength_;
  const off_t end = static_cast<off_t>(written_.rbegin()->first) * recordLength_;
  // The file up to the last record written, as it will be. Records past the end of a short file
  // read as blanks, so blanks, not a hole of zero bytes, fill the gap to one written beyond them.
  std::string head = exists_ ? readAt(0, static_cast<std::size_t>(end)) : std::string();
  const auto kept = static_cast<off_t>(head.size());
  head.resize(static_cast<std::size_t>(end), ' ');
  for (const auto& [n, record] : written_)
    head.replace(static_cast<std::size_t>(n - 1) * length, length, record);

  if (!exists_) {
    replaceFile(recordPath_, head, -1, nullptr);
    return;
  }
  // Opened for writing only now, when something is to be written: this is also the test that the
  // file may be written, which replacing it alone would not ask.
  Descriptor out(::open(recordPath_.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (out.get() < 0) fail(FailurePlace::recordWrite);
  struct stat info {};
  if (::fstat(out.get(), &info) != 0) fail(FailurePlace::recordWrite);
  if (S_ISREG(info.st_mode) && info.st_nlink == 1) {
    // A link stays a link: the file it leads to is the one replaced, in its own directory.
    if (replaceFile(linkTarget(recordPath_), head, end, &info)) return;
  }
  const off_t start = std::min(first, kept);
  writeAt(out.get(), std::string_view(head).substr(static_cast<std::size_t>(start)), start);
  // EINVAL: a device, nothing to sync.
  if (::fdatasync(out.get()) != 0 && errno != EINVAL) fail(FailurePlace::recordWrite);
  if (!out.close()) fail(FailurePlace::recordWrite);
}

bool PosixFileSystem::replaceFile(const std::string& target, const std::string& head, off_t tailFrom,
                                  const struct stat* original) {
  const std::string temporary = target + "." + std::to_string(::getpid()) + ".new";
  const auto create = [&] {
    return ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  };
  int fd = create();
  if (fd < 0 && errno == EEXIST) {
    // Left by an earlier process of the same id that died while storing.
    ::unlink(temporary.c_str());
    fd = create();
  }
  if (fd < 0) {
    // A directory that is not ours to write in: the file itself may still be written in place.
    if (original != nullptr && (errno == EACCES || errno == EPERM || errno == EROFS)) return false;
    fail(FailurePlace::recordWrite);
  }
  Descriptor out(fd);
  // Whatever goes wrong before the rename takes the new file away again; the old one is untouched.
  NewFile newFile(temporary);
  // A file of another owner or group that cannot be given to them is written in place instead.
  if (original != nullptr && !takeOwnerAndMode(fd, *original)) return false;
  writeAt(fd, head, 0);
  if (tailFrom >= 0) {
    for (off_t offset = tailFrom;;) {
      const std::string chunk = readAt(offset, copyChunk);
      if (chunk.empty()) break;
      writeAt(fd, chunk, offset);
      offset += static_cast<off_t>(chunk.size());
    }
  }
  if (::fsync(fd) != 0) fail(FailurePlace::recordWrite);
  if (!out.close()) fail(FailurePlace::recordWrite);
  if (::rename(temporary.c_str(), target.c_str()) != 0) fail(FailurePlace::recordWrite);
  newFile.keep();
  syncDirectory(parentOf(target));
  return true;
}

void PosixFileSystem::openTextFile(std::string_view name) {
  closeAll();
  const int fd = openForReading(textPathOf(name), FailurePlace::textFileOpen, false, true);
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
  if (recordOpen_ && !written_.empty()) {
    try {
      storeRecords();
    } catch (...) {
      closeAll();
      throw;
    }
  }
  closeAll();
}

void PosixFileSystem::closeAll() {
  // Only ever read from: nothing to ask of the close.
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  recordOpen_ = false;
  exists_ = false;
  recordPath_.clear();
  written_.clear();
  // The read buffer goes with the file: nothing of a closed file stays in memory.
  std::vector<char>().swap(buffer_);
  bufferPos_ = 0;
  eof_ = false;
}

}  // namespace stavorix::platform
