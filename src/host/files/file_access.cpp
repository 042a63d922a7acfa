// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/files/file_access.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <ctime>

#include "host/files/file_failure.h"
#include "host/terminal_signals.h"

namespace stavorix::platform {
namespace {

bool isSocket(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

[[noreturn]] void refuseLink(FailurePlace place, const std::string& path) {
  failFile(place, FailureCode::accessDenied, path, "opening",
           "a link in a directory others may write in, not both the user's own");
}

// Sleeps for the seconds given, or less when a signal comes.
void nap(double seconds) {
  timespec pause{};
  pause.tv_sec = static_cast<time_t>(seconds);
  pause.tv_nsec = static_cast<long>((seconds - static_cast<double>(pause.tv_sec)) * 1e9);
  ::nanosleep(&pause, nullptr);
}

// A link in a directory others may write in, opened only when it and its target are the user's.
int openOwnLink(const std::string& path, int flags, FailurePlace refusedAt) {
  struct stat link {};
  if (::lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) {
    errno = ELOOP;
    return -1;
  }
  if (link.st_uid != ::geteuid()) refuseLink(refusedAt, path);
  const int fd = ::open(path.c_str(), flags);
  if (fd < 0) return fd;
  struct stat target {};
  if (::fstat(fd, &target) != 0 || target.st_uid != ::geteuid()) {
    ::close(fd);
    refuseLink(refusedAt, path);
  }
  return fd;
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

Descriptor openSafely(const std::string& path, OpenFor mode, FailurePlace place, FailurePlace writePlace) {
  const bool writing = mode == OpenFor::writing;
  const FailurePlace refusedAt = writing ? writePlace : place;
  struct stat directory {};
  const bool shared = ::stat(parentOf(path).c_str(), &directory) == 0 && othersMayWrite(directory);
  const int flags = (writing ? O_RDWR : O_RDONLY) | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  int fd = ::open(path.c_str(), flags | (shared ? O_NOFOLLOW : 0));
  if (fd < 0 && shared && errno == ELOOP) fd = openOwnLink(path, flags, refusedAt);
  if (fd >= 0) return Descriptor(fd);
  const int error = errno;
  if (error == ENOENT) return {};
  if (error == ENXIO && isSocket(path)) failFile(place, FailureCode::notAFile, path, "opening", "a socket");
  if (writing && (error == EACCES || error == EPERM || error == EROFS || error == ETXTBSY)) {
    // A file that may be read is refused its writing; one that may not even be read fails as any open.
    const Descriptor reading(::open(path.c_str(), (flags & ~O_RDWR) | (shared ? O_NOFOLLOW : 0)));
    if (reading.valid()) failFile(writePlace, path, "opening for writing", error);
    failFile(place, path, "opening", errno);
  }
  failFile(place, path, "opening", error);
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
