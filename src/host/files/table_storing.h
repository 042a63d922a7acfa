// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Storing the records of a table, so that a crash, a power cut or a refusal at any moment leaves the
// old file or the new one, and so that the file stays what it was: its owner, group, mode, links,
// access lists and attributes, and every byte past the records.
//
// A regular file of one name is replaced by a new one: made beside it under a random name, written,
// synced, renamed over it, and its directory synced. Where that would change what the file is (other
// hard links, access lists or extended attributes, an owner the new file cannot be given, a mount
// point, another file system behind a link, a directory we may not write in) or would copy too much
// (more than a mebibyte past the records), the changed block is written in place with one write:
// that cannot be torn by the program dying, and a refused write leaves the file as it was.

#include "host/backend_only.h"

#include <sys/types.h>

#include <cstddef>
#include <string>

#include "host/files/file_descriptor.h"

namespace stavorix::platform {

// The most bytes of data past the records that replacing a table copies; a table with more is
// written in place.
inline constexpr off_t mostTailCopied = off_t{1} << 20;

// Up to `length` bytes of the file from the offset; fewer at its end. Refusals fail as a record read.
std::string readAt(int fd, const std::string& path, off_t offset, std::size_t length);

// Stores `head`, the file's bytes from its start up to the end of the last record written, as they
// are to be, into the regular file open as `fd`, which `path` names and which the program holds the
// exclusive lock of. Bytes before `changedFrom` are the same as in the file. True when the file was
// replaced, so that `fd` is no longer the table.
bool storeTable(int fd, const std::string& path, const std::string& head, off_t changedFrom);

// Makes a missing table, empty. In a directory its group may write in, the table is the group's to
// write too (mode 664, the directory's group), so that a class can share it. Invalid, having made
// nothing, when a file of that name came meanwhile.
Descriptor createTable(const std::string& path);

// Takes away the temporary files that programs which died while storing the table left beside it.
// Done only while the program holds the table's lock, so that no program storing now loses its own.
// Never fails.
void removeLeftovers(const std::string& path);

}  // namespace stavorix::platform
