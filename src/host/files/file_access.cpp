// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/files/file_access.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <ctime>
#include <utility>

#include "host/files/file_failure.h"
#include "host/terminal_signals.h"
#include "host/test_hooks.h"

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

// How many links a name may lead through before it counts as a loop, as the system counts them.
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

// The directory of `path` (relative to the directory `at`), opened as the path names it, and the last
// name in `name`.
Descriptor openDirectoryOf(int at, const std::string& path, std::string& name) {
  const std::size_t slash = path.rfind('/');
  std::string directory = ".";
  name = path;
  if (slash != std::string::npos) {
    directory = slash == 0 ? "/" : path.substr(0, slash);
    name = path.substr(slash + 1);
  }
  if (name.empty()) name = ".";  // "dir/": the directory itself, which is no file to open
  return Descriptor(::openat(at, directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
}

// One try at the file under the name, following no link, made with O_EXCL when it is missing and
// O_CREAT is asked for: ELOOP when the name is a link, EEXIST when a file came meanwhile.
CheckedOpen openFileOnce(int directory, const std::string& name, int flags, mode_t mode) {
  int fd = ::openat(directory, name.c_str(), (flags & ~O_CREAT) | O_NOFOLLOW | O_CLOEXEC);
  bool made = false;
  if (fd < 0 && errno == ENOENT && (flags & O_CREAT) != 0) {
    fd = ::openat(directory, name.c_str(), flags | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    made = fd >= 0;
  }
  if (fd < 0) return failed(errno);
  CheckedOpen opened;
  opened.fd = Descriptor(fd);
  opened.made = made;
  return opened;
}

// The name the link under `name` holds, read from the link that was looked at. 0, or the errno:
// EAGAIN when the name is no link any more (look again). `refusal` is set for another user's link in
// a directory others may write in.
int readLinkEntry(int directory, const std::string& name, bool shared, std::string& target,
                  const char*& refusal) {
  const Descriptor link(::openat(directory, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
  if (!link.valid()) return errno == ENOENT ? EAGAIN : errno;
  struct stat entry {};
  if (::fstat(link.get(), &entry) != 0) return errno;
  if (!S_ISLNK(entry.st_mode)) return EAGAIN;
  if (shared && entry.st_uid != ::geteuid()) {
    refusal = foreignLink;
    return 0;
  }
  return linkText(link.get(), target) ? 0 : errno;
}

// The file opened, held to the rules: no file of several links opened for writing in a directory
// others may write in, and only the user's own file at the end of a link followed in one.
CheckedOpen checkedFile(CheckedOpen opened, bool shared, bool mustBeOwn, int flags, gid_t group) {
  if (!opened.fd.valid()) return opened;
  struct stat file {};
  if (::fstat(opened.fd.get(), &file) != 0) return failed(errno);
  if (shared && writes(flags) && S_ISREG(file.st_mode) && file.st_nlink > 1) return refused(severalLinks);
  if (mustBeOwn && file.st_uid != ::geteuid()) return refused(foreignLink);
  opened.directoryGroup = group;
  return opened;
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
  std::string current = path;
  Descriptor linkDirectory;  // the directory of the last link followed: its text is relative to it
  bool mustBeOwn = false;    // a link was followed in a directory others may write in
  int looks = 0;
  for (int links = 0; links <= deepestLink;) {
    std::string name;
    Descriptor directory = openDirectoryOf(linkDirectory.valid() ? linkDirectory.get() : at, current, name);
    struct stat place {};
    if (!directory.valid() || ::fstat(directory.get(), &place) != 0) return failed(errno);
    const bool shared = othersMayWrite(place);
    CheckedOpen opened = openFileOnce(directory.get(), name, flags, mode);
    if (opened.error == EEXIST && ++looks < mostLooks) continue;  // made by another program meanwhile
    if (opened.error != ELOOP) return checkedFile(std::move(opened), shared, mustBeOwn, flags, place.st_gid);
    // A link: the link itself, so that what is checked is what is followed.
    const char* refusal = nullptr;
    std::string target;
    const int error = readLinkEntry(directory.get(), name, shared, target, refusal);
    if (refusal != nullptr) return refused(refusal);
    if (error == EAGAIN && ++looks < mostLooks) continue;  // changed meanwhile
    if (error != 0) return failed(error);
    mustBeOwn = mustBeOwn || shared;
    current = target;
    linkDirectory = std::move(directory);
    ++links;
  }
  return failed(ELOOP);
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

double lockWaitSeconds() { return testShortened("STAVORIX_TEST_LOCK_WAIT", 5.0); }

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
