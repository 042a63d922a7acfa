// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/files/text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "host/files/file_access.h"
#include "host/files/file_failure.h"

namespace stavorix::platform {
namespace {

// Reads a regular file through one buffer and cuts its bytes into lines, or into parts of lines
// with a bounded length. The constructor fails unless a regular file was opened. Reading then goes
// through fillBuffer(), which reads from the file only once bufferPos_ has reached the buffer's
// end, so a line may span several fills.
constexpr std::size_t textChunk = 4096;

}  // namespace

PosixTextFile::PosixTextFile(const std::string& path)
    : path_(path),
      fd_(openSafely(path, OpenFor::reading, FailurePlace::textFileOpen, FailurePlace::textFileOpen)) {
  if (!fd_.valid()) failFile(FailurePlace::textFileOpen, path, "opening", ENOENT);
  struct stat info {};
  if (::fstat(fd_.get(), &info) != 0) failFile(FailurePlace::textFileOpen, path, "opening", errno);
  if (!S_ISREG(info.st_mode)) {
    failFile(FailurePlace::textFileOpen, FailureCode::notAFile, path, "opening", "not a regular file");
  }
  // Regular files never block; reading goes on in the ordinary way.
  ::fcntl(fd_.get(), F_SETFL, ::fcntl(fd_.get(), F_GETFL) & ~O_NONBLOCK);
}

bool PosixTextFile::fillBuffer() {
  if (bufferPos_ < buffer_.size()) return true;
  if (eof_) return false;
  buffer_.resize(textChunk);
  for (;;) {
    const ssize_t r = ::read(fd_.get(), buffer_.data(), buffer_.size());
    if (r < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      // Emptied so that the bytes resize() made cannot pass for file data in a later call.
      buffer_.clear();
      failFile(FailurePlace::textFileRead, path_, "reading", error);
    }
    buffer_.resize(static_cast<std::size_t>(r));
    bufferPos_ = 0;
    if (r == 0) eof_ = true;
    return r > 0;
  }
}

bool PosixTextFile::atEnd() { return !fillBuffer(); }

// A line of 10000 bytes is joined from parts of 4096, 4096 and 1808; at the end of the file the
// result is empty.
std::string PosixTextFile::readLine() {
  std::string line;
  for (;;) {
    LinePart part = readLinePart(textChunk);
    line += part.text;
    if (part.endsLine) return line;
  }
}

TextReader::LinePart PosixTextFile::readLinePart(std::size_t most) {
  // With zero the loop would take nothing, and a caller asking again would never get on.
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
    // With `most` 2, "ab\n" gives "ab" as a whole line, its newline consumed; at the end of the
    // file there is nothing to step over.
    if (bufferPos_ < buffer_.size()) ++bufferPos_;
    part.endsLine = true;
  }
  // With `most` 2, "ab\r\n" gives "ab", then an empty part that ends the line.
  if (part.endsLine && !part.text.empty() && part.text.back() == '\r') part.text.pop_back();
  return part;
}

}  // namespace stavorix::platform
