// SPDX-License-Identifier: GPL-3.0-or-later
// Preloaded into the program by the test of an unexpected failure. Once a file named "bad-alloc-now"
// stands in the program's working directory, the next allocation made on its main thread throws
// std::bad_alloc, once, and the file is removed; every other allocation goes to the allocator the
// program would have used without the shim (the C++ runtime's, or a sanitizer's).

#include <dlfcn.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstddef>
#include <new>

namespace {

using New = void* (*)(std::size_t);

// Whether the one failure has been thrown: the shim's one state, for the life of the program.
bool thrown = false;  // NOLINT(cppcoreguidelines-avoid-non-const-global-variables): see above

bool onMainThread() { return ::syscall(SYS_gettid) == ::getpid(); }

}  // namespace

// Only the allocation is taken over: what it returns is the next allocator's, and so is the delete.
// NOLINTNEXTLINE(cert-dcl54-cpp,hicpp-new-delete-operators,misc-new-delete-overloads): see above
void* operator new(std::size_t size) {
  // dlsym gives every symbol as void*, a function's too.
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast)
  static const auto next = reinterpret_cast<New>(::dlsym(RTLD_NEXT, "_Znwm"));
  if (!thrown && onMainThread() && ::access("bad-alloc-now", F_OK) == 0) {
    thrown = true;
    ::unlink("bad-alloc-now");
    throw std::bad_alloc();
  }
  return next(size);
}
