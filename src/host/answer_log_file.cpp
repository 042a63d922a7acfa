// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/answer_log_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <utility>

namespace stavorix::platform {
namespace {

// The log is a CSV file: its lines end in CR LF.
constexpr std::string_view lineEnd = "\r\n";

// A file descriptor closed when it goes.
class OpenFile {
 public:
  explicit OpenFile(int fd) : fd_(fd) {}
  ~OpenFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  OpenFile(OpenFile&&) = delete;
  OpenFile& operator=(OpenFile&&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

// Makes each missing directory on the way to the file, the last ones private to the user.
void makeDirectoriesFor(const std::string& path) {
  for (std::size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
    (void)::mkdir(path.substr(0, slash).c_str(), 0700);
  }
}

std::string systemReason(int error) { return std::strerror(error); }

// The lock makes the test for an empty file and the write one step for every program that logs; the
// program that holds it keeps it for one write. It is waited for a tenth of a second at most, in
// sleeps of a millisecond: a lock that some other program keeps must not hold up the quiz, and
// without it one write in append mode still never mixes with another's (only the header could come
// twice).
void lockBriefly(int fd) {
  constexpr int tries = 100;
  const timespec pause{0, 1000000};
  for (int i = 0; i < tries; ++i) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 || (errno != EWOULDBLOCK && errno != EINTR)) return;
    (void)::nanosleep(&pause, nullptr);
  }
}

// Parts of a file as they are read, turned into lines. A line inside one part is handed on as it
// stands there; only one that runs across parts is copied, and of one longer than `longest` only its
// first bytes are kept.
class LineSplitter {
 public:
  LineSplitter(const std::function<void(std::string_view line)>& each, std::size_t longest)
      : each_(each), longest_(longest) {}

  void feed(std::string_view part) {
    for (;;) {
      const std::size_t end = part.find('\n');
      const std::string_view piece = part.substr(0, end);
      if (end != std::string_view::npos && carried_.empty() && !overlong_ && piece.size() <= longest_) {
        each_(piece);  // the common case: a whole line in the part
      } else {
        keep(piece);
        if (end == std::string_view::npos) return;
        each_(carried_);
        carried_.clear();
        overlong_ = false;
      }
      if (end == std::string_view::npos) return;
      part.remove_prefix(end + 1);
    }
  }

  // The file has ended: a last line without a line end is a line too.
  void finish() {
    if (!carried_.empty()) each_(carried_);
  }

 private:
  void keep(std::string_view piece) {
    if (overlong_) return;
    if (carried_.size() + piece.size() > longest_) {
      carried_.append(piece.substr(0, longest_ - carried_.size()));
      overlong_ = true;
    } else {
      carried_.append(piece);
    }
  }

  const std::function<void(std::string_view line)>& each_;
  std::size_t longest_;
  std::string carried_;    // the start of a line that goes on in the next part
  bool overlong_ = false;  // the line being read is past `longest_`: the rest of it is dropped
};

}  // namespace

FileAnswerLog::FileAnswerLog(std::string path, bool makeDirectory, bool classLog)
    : path_(std::move(path)), makeDirectory_(makeDirectory), classLog_(classLog) {}

void FileAnswerLog::fail(const std::string& why) {
  if (failure_.empty()) failure_ = why;
  ++linesLost_;
}

void FileAnswerLog::append(std::string_view line) {
  if (makeDirectory_) makeDirectoriesFor(path_);
  // Without blocking, so that a FIFO in the log's place cannot stop the quiz.
  const OpenFile file(::open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK,
                             classLog_ ? 0640 : 0644));
  if (file.fd() < 0) return fail(systemReason(errno));
  struct stat info {};
  if (::fstat(file.fd(), &info) != 0) return fail(systemReason(errno));
  if (!S_ISREG(info.st_mode)) return fail("not a regular file");
  lockBriefly(file.fd());
  if (::fstat(file.fd(), &info) != 0) return fail(systemReason(errno));

  std::string text;
  if (info.st_size == 0) {
    text += answerLogHeader;
    text += lineEnd;
  }
  text += line;
  text += lineEnd;
  ssize_t written = -1;
  do {
    written = ::write(file.fd(), text.data(), text.size());
  } while (written < 0 && errno == EINTR);
  if (written < 0) return fail(systemReason(errno));
  // Never written again in parts: another program's line could come between them.
  if (static_cast<std::size_t>(written) != text.size()) return fail("the disk took only part of a line");
}

void FileAnswerLog::readLines(const std::function<void(std::string_view line)>& each) {
  std::string why;
  (void)readLogFile(path_, each, why);
}

std::int64_t FileAnswerLog::utcSeconds() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return now.tv_sec;
}

std::string defaultAnswerLogPath() {
  std::string directory;
  const char* state = std::getenv("XDG_STATE_HOME");
  if (state != nullptr && state[0] == '/') {
    directory = state;
  } else {
    const char* home = std::getenv("HOME");
    directory = std::string(home != nullptr && home[0] != '\0' ? home : ".") + "/.local/state";
  }
  return directory + "/stavorix/answers.csv";
}

bool readLogFile(const std::string& path, const std::function<void(std::string_view line)>& each,
                 std::string& why, std::size_t longestLine) {
  const OpenFile file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (file.fd() < 0) {
    if (errno == ENOENT) return true;
    why = systemReason(errno);
    return false;
  }
  struct stat info {};
  if (::fstat(file.fd(), &info) != 0) {
    why = systemReason(errno);
    return false;
  }
  if (!S_ISREG(info.st_mode)) {
    why = "not a regular file";
    return false;
  }
  LineSplitter lines(each, longestLine);
  std::array<char, 1 << 16> buffer{};
  for (;;) {
    const ssize_t got = ::read(file.fd(), buffer.data(), buffer.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      why = systemReason(errno);
      return false;
    }
    if (got == 0) break;
    lines.feed(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
  }
  lines.finish();
  return true;
}

}  // namespace stavorix::platform
