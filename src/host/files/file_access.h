// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Opening the program's files safely, and the record locks that let several programs share a table.
//
// A directory that others may write in (group- or world-writable, sticky or not, or another user's)
// is where somebody can plant a link under a table's name before the table exists, swap one link for
// another between two calls, or make a hard link to a file of the user's. There a link is followed
// only when both it and the file it leads to are the user's own, and what is opened is the link that
// was checked: it is opened itself (O_PATH), looked at, and the name it holds is read from it, never
// looked up again. A file of several links is not opened for writing there. So storing a score or a
// log line never writes through a name into a file or device of somebody else's, nor into one of the
// user's own that the user never chose.
//
// Tables are locked with record locks of the open file (F_OFD_SETLK, classic F_SETLK where the
// system has none), which network file systems honour too: shared while a table is read, exclusive
// from the start of an update to its end. A lock belongs to the open file, so no other descriptor of
// the same file that the program closes can drop it.

#include "host/backend_only.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <string>

#include "host/files/file_descriptor.h"
#include "platform/failure.h"

namespace stavorix::platform {

// The directory of a path: "." for a bare name.
std::string parentOf(const std::string& path);

// Whether somebody other than the user (and root) may make or replace names in the directory.
bool othersMayWrite(const struct stat& directory);

// No entry of that name in a directory that is there: a file to make, not one that failed to open.
// A dangling link is an entry, and is not missing.
bool isMissing(const std::string& path);

// A file opened under the rules above, or why not.
struct CheckedOpen {
  Descriptor fd;
  int error = 0;                  // the system's refusal (errno) when nothing was opened by it
  const char* refusal = nullptr;  // the rule that refused the file, in words, when one did
  bool made = false;              // the file was made by this open
  gid_t directoryGroup = 0;       // the group of the directory the file is in
};

// Opens `path` (relative to the directory `at`) with the open flags given. Links are followed as said
// above, the name a link holds read from the link that was checked. With O_CREAT a missing file is
// made with O_EXCL, so that nothing that came meanwhile is opened as a new file. Opened for writing
// (O_WRONLY, O_RDWR) in a directory others may write in, a file of several links is refused.
CheckedOpen openChecked(const std::string& path, int flags, mode_t mode = 0, int at = AT_FDCWD);

enum class OpenFor { reading, writing };

// Opens the path, without waiting on a device or a FIFO and without taking a terminal, following a
// link only as said above. -1 with errno ENOENT when there is no such file. Failures of the open are
// thrown for the place given; `writePlace` takes a refusal of write access.
Descriptor openSafely(const std::string& path, OpenFor mode, FailurePlace place, FailurePlace writePlace);

// How long a program waits for another to finish with a table before it gives up: 5 s, which a test
// build lets a test of a table kept locked shorten ($STAVORIX_TEST_LOCK_WAIT, see test_hooks.h).
double lockWaitSeconds();

enum class LockKind { shared, exclusive };

enum class LockResult {
  granted,
  timedOut,  // another program held on to the file for longer than the wait
  notKept,   // the file system keeps no locks: there is nobody to wait for
};

// Takes the lock on the whole file, waiting at most `seconds` for another program to let it go: in
// short sleeps, looking at the end signals between them. Throws ProgramInterrupted when the program
// is told to end meanwhile.
LockResult lockFile(int fd, LockKind kind, double seconds);

// Whether the path still names the file open as `fd`: not replaced by another program meanwhile.
bool stillNamed(int fd, const std::string& path);

}  // namespace stavorix::platform
