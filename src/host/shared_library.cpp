// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/shared_library.h"

#include <dlfcn.h>

namespace stavorix::platform {

bool SharedLibrary::load(const char* file) {
  // The old handle goes first, so a failed load leaves none.
  unload();
  handle_ = dlopen(file, RTLD_NOW | RTLD_LOCAL);
  return handle_ != nullptr;
}

void SharedLibrary::unload() {
  if (handle_ != nullptr) (void)dlclose(handle_);
  handle_ = nullptr;
}

void* SharedLibrary::symbol(const char* name) const {
  // On glibc a null handle is RTLD_DEFAULT: dlsym would search the whole program.
  return handle_ != nullptr ? dlsym(handle_, name) : nullptr;
}

}  // namespace stavorix::platform
