// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/files/host_files.h"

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

#include "host/files/file_access.h"
#include "host/files/file_descriptor.h"

namespace stavorix::platform {
namespace {

// The log is a CSV file: its lines end in CR LF.
constexpr std::string_view lineEnd = "\r\n";

// The start of the default log's path when no home was found: a name for the messages only.
constexpr std::string_view homeless = "~/";
constexpr const char* noHome =
    "no home directory to keep it in (HOME is unset, and the password database has none)";

// Makes each missing directory on the way to the file, private to the user.
void makeDirectoriesFor(const std::string& path) {
  for (std::size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
    (void)::mkdir(path.substr(0, slash).c_str(), 0700);
  }
}

std::string systemReason(int error) { return std::strerror(error); }

// The default log's own directory, open, when it is the user's own and nobody else may write in it:
// a log of somebody's answers is read by nobody else. Invalid, with why, when not. Its parent may be
// a directory others may write in (a shared state home, mode 1777): there, a link under its name is
// not followed.
Descriptor privateDirectory(const std::string& directory, std::string& why) {
  const std::string name = directory.substr(directory.rfind('/') + 1);
  const Descriptor parent(::open(parentOf(directory).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  struct stat place {};
  if (!parent.valid() || ::fstat(parent.get(), &place) != 0) {
    why = systemReason(errno);
    return {};
  }
  const bool shared = othersMayWrite(place);
  Descriptor opened(
      ::openat(parent.get(), name.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC | (shared ? O_NOFOLLOW : 0)));
  struct stat info {};
  if (!opened.valid() || ::fstat(opened.get(), &info) != 0) {
    const int error = errno;
    struct stat entry {};
    const bool link =
        ::fstatat(parent.get(), name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(entry.st_mode);
    why = link ? "its directory '" + directory + "' is a link in a directory others may write in"
               : systemReason(error);
    return {};
  }
  if (info.st_uid != ::geteuid()) {
    why = "its directory '" + directory + "' is not the user's own";
    return {};
  }
  if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    why = "others may write in its directory '" + directory + "'";
    return {};
  }
  return opened;
}

// The lock makes the test for an empty file and the write one step for every program that logs; the
// program that holds it keeps it for one write. It is waited for a tenth of a second at most, in
// sleeps of a millisecond: a lock that some other program keeps must not hold up the quiz, and
// without it one write in append mode still never mixes with another's (only the header could come
// twice). True when it is held.
bool lockBriefly(int fd) {
  constexpr int tries = 100;
  const timespec pause{0, 1000000};
  for (int i = 0; i < tries; ++i) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
    if (errno != EWOULDBLOCK && errno != EINTR) return false;
    (void)::nanosleep(&pause, nullptr);
  }
  return false;
}

// Takes back what a write that failed or was cut short left of its line, so that the next line does
// not run on from it. Under the lock the file goes back to its size before the write; without it
// (another program kept the lock), only the bytes of this write, and only while nothing came after
// them.
void takeBack(int fd, bool locked, off_t before, ssize_t written) {
  struct stat now {};
  if (::fstat(fd, &now) != 0) return;
  if (locked) {
    if (now.st_size != before) (void)::ftruncate(fd, before);
    return;
  }
  if (written <= 0) return;
  const off_t end = ::lseek(fd, 0, SEEK_CUR);
  if (end >= written && now.st_size == end) (void)::ftruncate(fd, end - written);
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

FileAnswerLog::FileAnswerLog(std::string path, bool makeDirectory, LogSharing sharing)
    : path_(std::move(path)), makeDirectory_(makeDirectory), sharing_(sharing) {}

void FileAnswerLog::fail(const std::string& why) {
  if (failure_.empty()) failure_ = why;
  ++linesLost_;
}

void FileAnswerLog::append(std::string_view line) {
  // Without blocking, so that a FIFO in the log's place cannot stop the quiz; a new log is the
  // user's alone until it is the class's.
  constexpr int flags = O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  CheckedOpen opened;
  if (makeDirectory_) {
    if (path_.empty() || path_[0] != '/') return fail(noHome);
    makeDirectoriesFor(path_);
    std::string why;
    const Descriptor directory = privateDirectory(parentOf(path_), why);
    if (!directory.valid()) return fail(why);
    opened = openChecked(path_.substr(path_.rfind('/') + 1), flags, 0600, directory.get());
  } else {
    opened = openChecked(path_, flags, 0600);
  }
  if (opened.refusal != nullptr) return fail(opened.refusal);
  const int fd = opened.fd.get();
  if (fd < 0) return fail(systemReason(opened.error));
  struct stat info {};
  if (::fstat(fd, &info) != 0) return fail(systemReason(errno));
  if (!S_ISREG(info.st_mode)) return fail("not a regular file");
  // Best effort: a log the group cannot be given stays the user's alone.
  if (opened.made && sharing_ == LogSharing::classLog &&
      ::fchown(fd, static_cast<uid_t>(-1), opened.directoryGroup) == 0) {
    (void)::fchmod(fd, 0640);
  }
  const bool locked = lockBriefly(fd);
  if (::fstat(fd, &info) != 0) return fail(systemReason(errno));

  std::string text;
  if (info.st_size == 0) {
    text += answerLogHeader;
    text += lineEnd;
  }
  text += line;
  text += lineEnd;
  ssize_t written = -1;
  do {
    written = ::write(fd, text.data(), text.size());
  } while (written < 0 && errno == EINTR);
  if (written >= 0 && static_cast<std::size_t>(written) == text.size()) return;
  const int error = errno;
  // Never written again in parts: another program's line could come between them.
  takeBack(fd, locked, info.st_size, written);
  fail(written < 0 ? systemReason(error) : "the disk took only part of a line");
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

std::string classAnswersFolder(const std::string& dataDirectory) {
  if (dataDirectory.empty()) return {};
  struct stat directory {};
  struct stat answers {};
  std::string folder = dataDirectory + "/answers";
  if (::stat(dataDirectory.c_str(), &directory) != 0 || !othersMayWrite(directory)) return {};
  if (::lstat(folder.c_str(), &answers) != 0 || !S_ISDIR(answers.st_mode)) return {};
  return folder;
}

std::string defaultAnswerLogPath() {
  std::string directory;
  // NOLINTNEXTLINE(concurrency-mt-unsafe): nothing sets the environment while the program runs
  const char* state = std::getenv("XDG_STATE_HOME");
  if (state != nullptr && state[0] == '/') {
    directory = state;
  } else {
    // The home as the data directory finds it; one that is not absolute would put the log wherever
    // the program was started.
    // NOLINTNEXTLINE(concurrency-mt-unsafe): as above
    const std::string home = homeDirectory([](const char* name) { return std::getenv(name); });
    directory =
        (!home.empty() && home[0] == '/' ? home : std::string(homeless.substr(0, 1))) + "/.local/state";
  }
  return directory + "/stavorix/answers.csv";
}

bool readLogFile(const std::string& path, const std::function<void(std::string_view line)>& each,
                 std::string& why, std::size_t longestLine) {
  if (path.starts_with(homeless)) {
    why = noHome;
    return false;
  }
  const CheckedOpen opened = openChecked(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (opened.refusal != nullptr) {
    why = opened.refusal;
    return false;
  }
  const int fd = opened.fd.get();
  if (fd < 0) {
    if (opened.error == ENOENT) return true;
    why = systemReason(opened.error);
    return false;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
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
    const ssize_t got = ::read(fd, buffer.data(), buffer.size());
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
