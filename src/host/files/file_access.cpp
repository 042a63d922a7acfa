// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/files/file_access.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <utility>

#include "host/files/file_failure.h"
#include "host/terminal_signals.h"

namespace stavorix::platform {
namespace {

bool isSocket(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

constexpr const char* foreignLink = "a link in a directory others may write in, not both the user's own";
constexpr const char* severalLinks = "a file of several links in a directory others may write in";

// Sleeps for the seconds given, or less when a signal comes.
void nap(double seconds) {
  timespec pause{};
  pause.tv_sec = static_cast<time_t>(seconds);
  pause.tv_nsec = static_cast<long>((seconds - static_cast<double>(pause.tv_sec)) * 1e9);
  ::nanosleep(&pause, nullptr);
}

// How many links deep a name may lead before it counts as a loop, as the system counts them.
constexpr int deepestLink = 40;
// How often the entry is looked at again when it changed between two calls (another program made or
// took it away meanwhile).
constexpr int mostLooks = 16;

CheckedOpen failed(int error) {
  CheckedOpen result;
  result.error = error;
  return result;
}

CheckedOpen refused(const char* rule) {
  CheckedOpen result;
  result.refusal = rule;
  return result;
}

bool writes(int flags) { return (flags & O_ACCMODE) != O_RDONLY; }

CheckedOpen openPath(int at, const std::string& path, int flags, mode_t mode, int depth);

// The name the link open as `link` holds: read from the link itself, which nobody can change.
bool linkText(int link, std::string& text) {
  std::string buffer(256, '\0');
  for (;;) {
    const ssize_t got = ::readlinkat(link, "", buffer.data(), buffer.size());
    if (got < 0) return false;
    if (static_cast<std::size_t>(got) < buffer.size()) {
      text.assign(buffer.data(), static_cast<std::size_t>(got));
      return true;
    }
    buffer.resize(buffer.size() * 2);
  }
}

// Opens the entry `name` of the directory open as `directory`, following no link by name: a link is
// opened itself, checked, and the name it holds opened in its turn.
CheckedOpen openEntry(int directory, const std::string& name, int flags, mode_t mode, int depth) {
  struct stat place {};
  if (::fstat(directory, &place) != 0) return failed(errno);
  const bool shared = othersMayWrite(place);
  for (int look = 0; look < mostLooks; ++look) {
    int fd = ::openat(directory, name.c_str(), (flags & ~O_CREAT) | O_NOFOLLOW | O_CLOEXEC);
    bool made = false;
    if (fd < 0 && errno == ENOENT && (flags & O_CREAT) != 0) {
      fd = ::openat(directory, name.c_str(), flags | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
      if (fd < 0 && errno == EEXIST) continue;  // made by another program meanwhile: look again
      made = fd >= 0;
    }
    if (fd >= 0) {
      CheckedOpen result;
      result.fd = Descriptor(fd);
      result.made = made;
      result.directoryGroup = place.st_gid;
      struct stat file {};
      if (::fstat(fd, &file) != 0) return failed(errno);
      if (shared && writes(flags) && S_ISREG(file.st_mode) && file.st_nlink > 1) return refused(severalLinks);
      return result;
    }
    if (errno != ELOOP) return failed(errno);
    // A link: the link itself, so that what is checked is what is followed.
    const Descriptor link(::openat(directory, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (!link.valid()) {
      if (errno == ENOENT) continue;  // taken away meanwhile
      return failed(errno);
    }
    struct stat entry {};
    if (::fstat(link.get(), &entry) != 0) return failed(errno);
    if (!S_ISLNK(entry.st_mode)) continue;  // replaced by a file meanwhile: look again
    if (shared && entry.st_uid != ::geteuid()) return refused(foreignLink);
    if (depth >= deepestLink) return failed(ELOOP);
    std::string target;
    if (!linkText(link.get(), target)) return failed(errno);
    CheckedOpen result = openPath(directory, target, flags, mode, depth + 1);
    if (shared && result.fd.valid()) {
      struct stat file {};
      if (::fstat(result.fd.get(), &file) != 0) return failed(errno);
      if (file.st_uid != ::geteuid()) return refused(foreignLink);
    }
    return result;
  }
  return failed(EAGAIN);
}

// Opens a path relative to the directory `at`: its directory as the path names it, then its last
// name as openEntry does.
CheckedOpen openPath(int at, const std::string& path, int flags, mode_t mode, int depth) {
  if (path.empty()) return failed(ENOENT);
  const std::size_t slash = path.rfind('/');
  std::string directoryPath;
  std::string name;
  if (slash == std::string::npos) {
    directoryPath = ".";
    name = path;
  } else {
    directoryPath = slash == 0 ? "/" : path.substr(0, slash);
    name = path.substr(slash + 1);
  }
  if (name.empty()) name = ".";  // "dir/": the directory itself, which is no file to open
  const Descriptor directory(::openat(at, directoryPath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!directory.valid()) return failed(errno);
  return openEntry(directory.get(), name, flags, mode, depth);
}

}  // namespace

std::string parentOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

bool othersMayWrite(const struct stat& directory) {
  if ((directory.st_mode & (S_IWGRP | S_IWOTH)) != 0) return true;
  return directory.st_uid != ::geteuid() && directory.st_uid != 0;
}

bool isMissing(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) == 0 || errno != ENOENT) return false;
  return ::stat(parentOf(path).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

CheckedOpen openChecked(const std::string& path, int flags, mode_t mode, int at) {
  return openPath(at, path, flags, mode, 0);
}

Descriptor openSafely(const std::string& path, OpenFor mode, FailurePlace place, FailurePlace writePlace) {
  const bool writing = mode == OpenFor::writing;
  const int flags = (writing ? O_RDWR : O_RDONLY) | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  CheckedOpen opened = openChecked(path, flags);
  if (opened.fd.valid()) return std::move(opened.fd);
  if (opened.refusal != nullptr) {
    failFile(writing ? writePlace : place, FailureCode::accessDenied, path, "opening", opened.refusal);
  }
  const int error = opened.error;
  if (error == ENOENT) return {};
  if (error == ENXIO && isSocket(path)) failFile(place, FailureCode::notAFile, path, "opening", "a socket");
  if (writing && (error == EACCES || error == EPERM || error == EROFS || error == ETXTBSY)) {
    // A file that may be read is refused its writing; one that may not even be read fails as any open.
    const CheckedOpen reading = openChecked(path, flags & ~O_ACCMODE);
    if (reading.fd.valid()) failFile(writePlace, path, "opening for writing", error);
    failFile(place, path, "opening", reading.error != 0 ? reading.error : error);
  }
  failFile(place, path, "opening", error);
}

double lockWaitSeconds() {
  constexpr double longest = 5.0;
  // NOLINTNEXTLINE(concurrency-mt-unsafe): nothing sets the environment while the program runs
  const char* given = std::getenv("STAVORIX_LOCK_WAIT");
  if (given == nullptr || *given == '\0') return longest;
  char* end = nullptr;
  const double seconds = std::strtod(given, &end);
  if (*end != '\0' || !(seconds >= 0)) return longest;
  return std::min(seconds, longest);
}

LockResult lockFile(int fd, LockKind kind, double seconds) {
  struct flock lock {};
  lock.l_type = kind == LockKind::shared ? F_RDLCK : F_WRLCK;
  lock.l_whence = SEEK_SET;
  // Asked for again and again, not waited for with F_SETLKW: a wait in the kernel has no time
  // limit of its own, and a timer signal to cut it short would be one more handler shared with the
  // terminal. Sleeps of 50 ms cost nothing and let an end signal be heard while the other program
  // holds on.
  constexpr double step = 0.05;
  const auto deadline =
      std::chrono::steady_clock::now() +
      std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
  int command = F_OFD_SETLK;
  for (;;) {
    if (::fcntl(fd, command, &lock) == 0) return LockResult::granted;
    const int error = errno;
    if (error == EINTR) continue;
    if (error == EINVAL && command == F_OFD_SETLK) {
      // A system without locks of the open file: the process's own do, as long as the program
      // keeps one descriptor of the file, which it does.
      command = F_SETLK;
      continue;
    }
    // ENOLCK and the like: the file system keeps no locks, and nobody can be waited for.
    if (error != EAGAIN && error != EACCES) return LockResult::notKept;
    if (const int signal = pendingEndSignal(); signal != 0) throw ProgramInterrupted{signal};
    const auto left = std::chrono::duration<double>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) return LockResult::timedOut;
    nap(left < step ? left : step);
  }
}

bool stillNamed(int fd, const std::string& path) {
  struct stat open {};
  struct stat named {};
  return ::fstat(fd, &open) == 0 && ::stat(path.c_str(), &named) == 0 && open.st_dev == named.st_dev &&
         open.st_ino == named.st_ino;
}

}  // namespace stavorix::platform
