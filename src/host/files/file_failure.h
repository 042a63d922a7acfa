// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How the host's file calls fail: the errno a call left, turned into the program's failure with the
// code the error screen shows, and a text naming the file, the operation and the system's reason.

#include "host/backend_only.h"

#include <string>

#include "platform/failure.h"

namespace stavorix::platform {

// The failure code that an errno value stands for.
FailureCode failureCodeForErrno(int error);

// "PATH: OPERATION: REASON", the system's reason for the errno.
std::string describeFileFailure(const std::string& path, const char* operation, int error);

// Throws the failure for the errno value: its code, the place, and the description above.
[[noreturn]] void failFile(FailurePlace place, const std::string& path, const char* operation, int error);
// The same with a code of its own, the reason said in words.
[[noreturn]] void failFile(FailurePlace place, FailureCode code, const std::string& path,
                           const char* operation, const char* reason);

}  // namespace stavorix::platform
