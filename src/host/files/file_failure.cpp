// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/files/file_failure.h"

#include <cerrno>
#include <cstring>

namespace stavorix::platform {

// Sorts the errno values of failed file calls into a few failure codes and throws them as
// PlatformError, whose text keeps the system's own reason, so causes that share a code can still
// be told apart.
FailureCode failureCodeForErrno(int error) {
  switch (error) {
    case ENOENT: return FailureCode::fileNotFound;
    case EACCES:
    case EPERM:
    case EROFS: return FailureCode::accessDenied;
    // EFBIG, a file grown past its size limit, counts as a full disk even when space is left.
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return FailureCode::diskFull;
    case EIO:
    case ENXIO:
    case ENODEV: return FailureCode::deviceError;
    case EISDIR:
    case ENOTDIR: return FailureCode::notAFile;
    case ENAMETOOLONG:
    case EINVAL:
    case ELOOP: return FailureCode::badFileName;
    default: return FailureCode::otherFailure;
  }
}

std::string describeFileFailure(const std::string& path, const char* operation, int error) {
  return path + ": " + operation + ": " + std::strerror(error);
}

// The errno comes in as a value, so building the text cannot change which code is thrown.
void failFile(FailurePlace place, const std::string& path, const char* operation, int error) {
  throw PlatformError(failureCodeForErrno(error), place, describeFileFailure(path, operation, error));
}

// For refusals with no errno behind them, such as a FIFO that opened well but is no table: the
// caller picks the code.
void failFile(FailurePlace place, FailureCode code, const std::string& path, const char* operation,
              const char* reason) {
  throw PlatformError(code, place, path + ": " + operation + ": " + reason);
}

}  // namespace stavorix::platform
