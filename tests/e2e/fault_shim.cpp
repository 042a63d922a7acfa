// Preloaded into the program by the end-to-end tests of storing a table. It counts the calls that
// change what is on the disk: write and pwrite to a regular file, fsync, fdatasync and rename. At the
// call numbered STAVORIX_FAULT_AT (from 1) it kills the program before the call is made
// (STAVORIX_FAULT=kill) or makes the call fail without doing anything (STAVORIX_FAULT=fail). With
// STAVORIX_FAULT_LOG set, every counted call appends its name and a line end to that file.
//
// Only C library calls are used, so that the shim brings no C++ runtime of its own into the program.

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

long counted = 0;

template <typename Function>
Function real(const char* name) {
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
  static const Write write = real<Write>("write");
  write(fd, call, std::strlen(call));
  write(fd, "\n", 1);
  ::close(fd);
}

// Counts the call; true when it is to fail.
bool faultAt(const char* call) {
  ++counted;
  note(call);
  const char* at = std::getenv("STAVORIX_FAULT_AT");
  if (at == nullptr || std::atol(at) != counted) return false;
  const char* kind = std::getenv("STAVORIX_FAULT");
  if (kind != nullptr && std::strcmp(kind, "kill") == 0) ::kill(::getpid(), SIGKILL);
  return true;
}

}  // namespace

extern "C" {

ssize_t write(int fd, const void* data, size_t size) {
  static const Write next = real<Write>("write");
  if (isRegularFile(fd) && faultAt("write")) {
    errno = ENOSPC;
    return -1;
  }
  return next(fd, data, size);
}

ssize_t pwrite(int fd, const void* data, size_t size, off_t offset) {
  static const PositionedWrite next = real<PositionedWrite>("pwrite");
  if (isRegularFile(fd) && faultAt("pwrite")) {
    errno = ENOSPC;
    return -1;
  }
  return next(fd, data, size, offset);
}

ssize_t pwrite64(int fd, const void* data, size_t size, off_t offset) {
  return pwrite(fd, data, size, offset);
}

int fsync(int fd) {
  static const Sync next = real<Sync>("fsync");
  if (faultAt("fsync")) {
    errno = EIO;
    return -1;
  }
  return next(fd);
}

int fdatasync(int fd) {
  static const Sync next = real<Sync>("fdatasync");
  if (faultAt("fdatasync")) {
    errno = EIO;
    return -1;
  }
  return next(fd);
}

int rename(const char* from, const char* to) {
  static const Rename next = real<Rename>("rename");
  if (faultAt("rename")) {
    errno = EIO;
    return -1;
  }
  return next(from, to);
}

}  // extern "C"
