/*
 * Sorts the errno of a refused system call into the program's few failure codes, by a switch
 * without state.
 */
#include "platform/failure.h"

#include <cerrno>

namespace stavorix::platform {

FailureCode failureCodeForErrno(int error) {
  switch (error) {
    case ENOENT: return FailureCode::fileNotFound;
    case EACCES:
    case EPERM:
    case EROFS: return FailureCode::accessDenied;
    // An exhausted quota or a file over the size limit also counts as a full disk.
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

}  // namespace stavorix::platform
