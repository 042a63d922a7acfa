// SPDX-License-Identifier: GPL-3.0-or-later
// Preloaded into the program by the crash test: when a read from standard input brings Ctrl-]
// (0x1D), the program's own thread overflows its stack at once, as a runaway recursion would. What
// the program's crash handler can still do then is what the test looks at.
//
// Only C library calls are used, so that the shim brings no C++ runtime of its own into the program.

#include <dlfcn.h>
#include <unistd.h>

#include <cstring>

namespace {

// Read by the recursion so that the compiler can neither drop it nor see that it never ends.
volatile int depthLimit = -1;  // NOLINT(cppcoreguidelines-avoid-non-const-global-variables): see above

// NOLINTNEXTLINE(misc-no-recursion): the recursion is what this is for
__attribute__((noinline)) int overflow(int depth) {
  volatile char frame[4096];
  frame[0] = static_cast<char>(depth);
  if (depth == depthLimit) return frame[0];
  return overflow(depth + 1) + frame[0];
}

using Read = ssize_t (*)(int, void*, size_t);

}  // namespace

// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name): the C library's names differ
extern "C" ssize_t read(int fd, void* buffer, size_t size) {
  // dlsym gives every symbol as void*, a function's too.
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast)
  static const auto realRead = reinterpret_cast<Read>(::dlsym(RTLD_NEXT, "read"));
  const ssize_t got = realRead(fd, buffer, size);
  if (fd == STDIN_FILENO && got > 0 && std::memchr(buffer, 0x1D, static_cast<size_t>(got)) != nullptr) {
    return overflow(0);
  }
  return got;
}
