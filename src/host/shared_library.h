// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A system library the program loads itself (dlopen) when a device is first used, rather than links:
// a run that never prints or makes a sound never maps libcups or libasound, and a machine without
// them still runs the program. Its functions are a table, one field per function named as the
// function and of its type, filled by dlsym:
//
//   #define MY_FUNCTIONS(X) X(first_function) X(second_function)
//   struct MyFunctions {
//     MY_FUNCTIONS(STAVORIX_FUNCTION_FIELD)
//     bool findIn(const SharedLibrary& library) {
//       bool found = true;
//       MY_FUNCTIONS(STAVORIX_FIND_FUNCTION)
//       return found;
//     }
//   };
//   LoadedLibrary<MyFunctions> library;
//   if (library.load("libmy.so.1")) library.functions().first_function(...);

#include "host/backend_only.h"

namespace stavorix::platform {

// One dlopen of a library, let go of (dlclose) when it goes.
class SharedLibrary {
 public:
  SharedLibrary() = default;
  ~SharedLibrary() { unload(); }
  SharedLibrary(const SharedLibrary&) = delete;
  SharedLibrary& operator=(const SharedLibrary&) = delete;
  SharedLibrary(SharedLibrary&&) = delete;
  SharedLibrary& operator=(SharedLibrary&&) = delete;

  // Loads `file` (a soname such as "libcups.so.2") with every symbol bound at once and kept to
  // itself; false when it is not there.
  bool load(const char* file);
  // Drops the library; nothing found in it may be called after.
  void unload();
  bool loaded() const { return handle_ != nullptr; }

  // Finds `name` in the library as a function of `function`'s type; false (and `function` null) when
  // it is not there.
  template <typename Function>
  bool find(const char* name, Function& function) const {
    // A function of the library comes as an object pointer from dlsym; POSIX makes the two the same.
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast)
    function = reinterpret_cast<Function>(symbol(name));
    return function != nullptr;
  }

 private:
  void* symbol(const char* name) const;

  void* handle_ = nullptr;
};

// A library and its table of functions (`Functions`, with a `findIn(const SharedLibrary&)` that
// fills it), loaded together: either all of them are there or none is kept.
template <typename Functions>
class LoadedLibrary {
 public:
  bool load(const char* file) {
    if (!library_.load(file)) return false;
    if (functions_.findIn(library_)) return true;
    unload();
    return false;
  }
  void unload() {
    functions_ = {};
    library_.unload();
  }
  bool loaded() const { return library_.loaded(); }
  // The table, once load() has succeeded.
  const Functions& functions() const { return functions_; }

 private:
  SharedLibrary library_;
  Functions functions_{};
};

}  // namespace stavorix::platform

// A field of a table of functions: named as the function, of its type.
// NOLINTNEXTLINE(cppcoreguidelines-macro-usage,bugprone-macro-parentheses): a field named as its function
#define STAVORIX_FUNCTION_FIELD(name) decltype(&::name) name = nullptr;
// The finding of one field in `library`, inside a findIn() that keeps `found`.
// NOLINTNEXTLINE(cppcoreguidelines-macro-usage): the finding of each field of the table
#define STAVORIX_FIND_FUNCTION(name) found = library.find(#name, name) && found;
