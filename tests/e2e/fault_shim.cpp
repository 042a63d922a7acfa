// SPDX-License-Identifier: GPL-3.0-or-later
// Preloaded into the program by the end-to-end tests of storing a table. It counts the calls that
// change what is on the disk: write and pwrite to a regular file, fsync, fdatasync and rename. At the
// call numbered STAVORIX_FAULT_AT (from 1) it kills the program before the call is made
// (STAVORIX_FAULT=kill) or makes the call fail without doing anything (STAVORIX_FAULT=fail). With
// STAVORIX_FAULT_LOG set, every counted call appends its name and a line end to that file.
//
// Only C library calls are used, so that the shim brings no C++ runtime of its own into the program.

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

namespace {

// The calls counted so far: the shim's one state, which lives as long as the program it is loaded into.
long counted = 0;  // NOLINT(cppcoreguidelines-avoid-non-const-global-variables): see above

template <typename Function>
Function real(const char* name) {
  // dlsym gives every symbol as void*, a function's too.
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast)
  return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

using Write = ssize_t (*)(int, const void*, size_t);
using PositionedWrite = ssize_t (*)(int, const void*, size_t, off_t);
using Sync = int (*)(int);
using Rename = int (*)(const char*, const char*);

bool isRegularFile(int fd) {
  struct stat info {};
  return ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
}

void note(const char* call) {
  const char* log = std::getenv("STAVORIX_FAULT_LOG");
  if (log == nullptr) return;
  const int fd = ::open(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return;
  static const auto write = real<Write>("write");
  write(fd, call, std::strlen(call));
  write(fd, "\n", 1);
  ::close(fd);
}

// Counts the call; true when it is to fail.
bool faultAt(const char* call) {
  ++counted;
  note(call);
  const char* at = std::getenv("STAVORIX_FAULT_AT");
  if (at == nullptr || std::strtol(at, nullptr, 10) != counted) return false;
  const char* kind = std::getenv("STAVORIX_FAULT");
  if (kind != nullptr && std::strcmp(kind, "kill") == 0) ::kill(::getpid(), SIGKILL);
  return true;
}

}  // namespace

// The parameters are named as unistd.h names them, since it declares these same functions; those
// names are the C library's own, reserved to it.
// NOLINTBEGIN(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)
extern "C" {

ssize_t write(int __fd, const void* __buf, size_t __n) {
  static const auto next = real<Write>("write");
  if (isRegularFile(__fd) && faultAt("write")) {
    errno = ENOSPC;
    return -1;
  }
  return next(__fd, __buf, __n);
}

ssize_t pwrite(int __fd, const void* __buf, size_t __n, off_t __offset) {
  static const auto next = real<PositionedWrite>("pwrite");
  if (isRegularFile(__fd) && faultAt("pwrite")) {
    errno = ENOSPC;
    return -1;
  }
  return next(__fd, __buf, __n, __offset);
}

ssize_t pwrite64(int __fd, const void* __buf, size_t __n, off_t __offset) {
  return pwrite(__fd, __buf, __n, __offset);
}

int fsync(int fd) {
  static const auto next = real<Sync>("fsync");
  if (faultAt("fsync")) {
    errno = EIO;
    return -1;
  }
  return next(fd);
}

int fdatasync(int __fildes) {
  static const auto next = real<Sync>("fdatasync");
  if (faultAt("fdatasync")) {
    errno = EIO;
    return -1;
  }
  return next(__fildes);
}

int rename(const char* from, const char* to) {
  static const auto next = real<Rename>("rename");
  if (faultAt("rename")) {
    errno = EIO;
    return -1;
  }
  return next(from, to);
}

}  // extern "C"
// NOLINTEND(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)
