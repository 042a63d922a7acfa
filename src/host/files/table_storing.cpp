// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/files/table_storing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "host/files/file_access.h"
#include "host/files/file_failure.h"
#include "host/terminal_signals.h"

namespace stavorix::platform {
namespace {

constexpr std::size_t copyChunk = 65536;
// What the temporary file's name adds to the table's: a dot, random letters, ".new".
constexpr std::string_view newSuffix = ".new";
constexpr std::size_t randomLetters = 6;

[[noreturn]] void failWrite(const std::string& path, const char* operation) {
  failFile(FailurePlace::recordWrite, path, operation, errno);
}

// Writes all the bytes at the offset; one call unless the system takes fewer.
void writeAt(int fd, const std::string& path, std::string_view bytes, off_t offset) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t w =
        ::pwrite(fd, bytes.data() + done, bytes.size() - done, offset + static_cast<off_t>(done));
    if (w < 0) {
      if (errno == EINTR) continue;
      failWrite(path, "writing");
    }
    done += static_cast<std::size_t>(w);
  }
}

// A new file that is taken away again when it goes out of scope, unless kept.
class NewFile {
 public:
  explicit NewFile(std::string path) : path_(std::move(path)) {}
  ~NewFile() {
    if (!kept_) ::unlink(path_.c_str());
  }
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;
  void keep() { kept_ = true; }

 private:
  std::string path_;
  bool kept_ = false;
};

// The file that `path` leads to when it is a link; `path` itself otherwise. Empty when it cannot be
// told.
std::string linkTarget(const std::string& path) {
  struct stat entry {};
  if (::lstat(path.c_str(), &entry) != 0) return {};
  if (!S_ISLNK(entry.st_mode)) return path;
  const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
  return resolved == nullptr ? std::string() : std::string(resolved.get());
}

// Access lists and extended attributes go with the file, not its name: a new file would lose them.
// The security label that every file carries on some systems comes with a new file too.
bool carriesAttributes(int fd) {
  const ssize_t size = ::flistxattr(fd, nullptr, 0);
  if (size <= 0) return false;
  std::vector<char> names(static_cast<std::size_t>(size));
  const ssize_t got = ::flistxattr(fd, names.data(), names.size());
  if (got < 0) return true;  // grown meanwhile: there are some
  for (std::size_t at = 0; at < static_cast<std::size_t>(got);) {
    const std::string_view name(names.data() + at);
    if (name != "security.selinux") return true;
    at += name.size() + 1;
  }
  return false;
}

// The pieces of data in the file from `from` on, as [start, end) pairs, skipping holes; empty with
// `tooMuch` set when they hold more than mostTailCopied bytes.
std::vector<std::pair<off_t, off_t>> dataPieces(int fd, off_t from, off_t size, bool& tooMuch) {
  std::vector<std::pair<off_t, off_t>> pieces;
  tooMuch = false;
  off_t total = 0;
  for (off_t at = from; at < size;) {
    off_t start = ::lseek(fd, at, SEEK_DATA);
    off_t end = start < 0 ? -1 : ::lseek(fd, start, SEEK_HOLE);
    if (start < 0 && errno == ENXIO) break;  // only a hole is left
    if (start < 0 || end < 0) {
      // A file system that cannot tell holes: all of it is data.
      start = at;
      end = size;
    }
    end = std::min(end, size);
    total += end - start;
    if (total > mostTailCopied || pieces.size() > 1000) {
      tooMuch = true;
      return {};
    }
    pieces.emplace_back(start, end);
    at = end;
  }
  return pieces;
}

// Gives the new file `fd` the owner, group and mode of the original; false when the owner or group
// cannot be given.
bool takeOwnerAndMode(int fd, const std::string& path, const struct stat& original) {
  struct stat made {};
  if (::fstat(fd, &made) != 0) failWrite(path, "looking at the new file");
  if ((made.st_uid != original.st_uid || made.st_gid != original.st_gid) &&
      ::fchown(fd, original.st_uid, original.st_gid) != 0) {
    return false;
  }
  // After the owner, which clears the set-id bits.
  if (::fchmod(fd, original.st_mode & 07777) != 0) failWrite(path, "giving the new file its mode");
  return true;
}

// Replaces the table by a new file; false, having changed nothing, when it is to be written in place
// instead.
bool replaceTable(int fd, const std::string& path, const std::string& head, const struct stat& info) {
  const std::string target = linkTarget(path);
  struct stat named {};
  if (target.empty() || ::stat(target.c_str(), &named) != 0 || named.st_ino != info.st_ino ||
      named.st_dev != info.st_dev) {
    return false;
  }
  const auto end = static_cast<off_t>(head.size());
  bool tooMuch = false;
  const auto tail = dataPieces(fd, end, info.st_size, tooMuch);
  if (tooMuch) return false;

  // A random name, made with O_EXCL and tried again under another until one is free: no name another
  // user plants beforehand can stop storing, nor be written through.
  std::string name = target + "." + std::string(randomLetters, 'X') + std::string(newSuffix);
  const int made = ::mkostemps(name.data(), static_cast<int>(newSuffix.size()), O_CLOEXEC);
  if (made < 0) {
    // A directory that is not ours to write in: the file itself may still be written in place.
    if (errno == EACCES || errno == EPERM || errno == EROFS) return false;
    failWrite(path, "making a new file beside it");
  }
  Descriptor out(made);
  // Whatever goes wrong before the rename takes the new file away again; the old one is untouched.
  NewFile newFile(name);
  // A file of another owner or group that cannot be given to them is written in place instead.
  if (!takeOwnerAndMode(out.get(), path, info)) return false;
  writeAt(out.get(), path, head, 0);
  if (info.st_size > end && ::ftruncate(out.get(), info.st_size) != 0) failWrite(path, "sizing the new file");
  for (const auto& [start, stop] : tail) {
    for (off_t at = start; at < stop;) {
      // Told to end: the copy is given up, and the short write in place is quick.
      if (pendingEndSignal() != 0) return false;
      const std::string chunk =
          readAt(fd, path, at, static_cast<std::size_t>(std::min<off_t>(stop - at, copyChunk)));
      if (chunk.empty()) break;
      writeAt(out.get(), path, chunk, at);
      at += static_cast<off_t>(chunk.size());
    }
  }
  if (::fsync(out.get()) != 0) failWrite(path, "syncing the new file");
  if (!out.close()) failWrite(path, "closing the new file");
  if (::rename(name.c_str(), target.c_str()) != 0) {
    // A file mounted on its own, or a link into another file system: it can only be written in place.
    if (errno == EBUSY || errno == EXDEV) return false;
    failWrite(path, "renaming the new file over it");
  }
  newFile.keep();
  // The new table is in place whatever the directory's sync says; a failure there loses no score,
  // only the promise that the rename outlives a power cut.
  const Descriptor directory(::open(parentOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (directory.valid()) (void)::fsync(directory.get());
  return true;
}

void writeInPlace(int fd, const std::string& path, const std::string& head, off_t changedFrom) {
  const off_t start = std::clamp<off_t>(changedFrom, 0, static_cast<off_t>(head.size()));
  writeAt(fd, path, std::string_view(head).substr(static_cast<std::size_t>(start)), start);
  if (::fdatasync(fd) != 0 && errno != EINVAL) failWrite(path, "syncing");
}

// A name of a temporary file that storing the table `base` makes: "BASE.<letters>.new".
bool isLeftoverOf(std::string_view name, std::string_view base) {
  if (name.size() <= base.size() + 1 + newSuffix.size() || name.substr(0, base.size()) != base ||
      name[base.size()] != '.' || name.substr(name.size() - newSuffix.size()) != newSuffix) {
    return false;
  }
  const std::string_view middle =
      name.substr(base.size() + 1, name.size() - base.size() - 1 - newSuffix.size());
  return middle.size() <= 20 && std::all_of(middle.begin(), middle.end(), [](char c) {
           return std::isalnum(static_cast<unsigned char>(c)) != 0;
         });
}

}  // namespace

std::string readAt(int fd, const std::string& path, off_t offset, std::size_t length) {
  std::string bytes(length, '\0');
  std::size_t got = 0;
  while (got < length) {
    const ssize_t r = ::pread(fd, bytes.data() + got, length - got, offset + static_cast<off_t>(got));
    if (r < 0) {
      if (errno == EINTR) continue;
      failFile(FailurePlace::recordRead, path, "reading", errno);
    }
    if (r == 0) break;
    got += static_cast<std::size_t>(r);
  }
  bytes.resize(got);
  return bytes;
}

bool storeTable(int fd, const std::string& path, const std::string& head, off_t changedFrom) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) failWrite(path, "looking at the table");
  if (info.st_nlink == 1 && !carriesAttributes(fd) && replaceTable(fd, path, head, info)) return true;
  writeInPlace(fd, path, head, changedFrom);
  return false;
}

Descriptor createTable(const std::string& path) {
  const int fd =
      ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd < 0) {
    if (errno == EEXIST) return {};
    failWrite(path, "making the table");
  }
  struct stat directory {};
  if (::stat(parentOf(path).c_str(), &directory) == 0 && (directory.st_mode & S_IWGRP) != 0) {
    // Best effort: a table the group cannot write is still the user's to use.
    if (::fchown(fd, static_cast<uid_t>(-1), directory.st_gid) == 0) (void)::fchmod(fd, 0664);
  }
  return Descriptor(fd);
}

void removeLeftovers(const std::string& path) {
  try {
    const Descriptor table =
        openSafely(path, OpenFor::writing, FailurePlace::recordFileOpen, FailurePlace::recordWrite);
    struct stat info {};
    if (!table.valid() || ::fstat(table.get(), &info) != 0 || !S_ISREG(info.st_mode)) return;
    if (lockFile(table.get(), LockKind::exclusive, 0) != LockResult::granted) return;
    if (!stillNamed(table.get(), path)) return;
    const std::string target = linkTarget(path);
    if (target.empty()) return;
    const std::string directory = parentOf(target);
    const std::string base = target.substr(target.rfind('/') + 1);
    struct CloseDirectory {
      void operator()(DIR* entries) const { ::closedir(entries); }
    };
    const std::unique_ptr<DIR, CloseDirectory> entries(::opendir(directory.c_str()));
    if (entries == nullptr) return;
    // Only the directory of the file that is locked: not of wherever a link swapped meanwhile leads.
    struct stat named {};
    if (::fstatat(::dirfd(entries.get()), base.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
        named.st_dev != info.st_dev || named.st_ino != info.st_ino) {
      return;
    }
    while (const dirent* entry = ::readdir(entries.get())) {
      if (isLeftoverOf(entry->d_name, base)) (void)::unlinkat(::dirfd(entries.get()), entry->d_name, 0);
    }
  } catch (const PlatformError&) {
    // A table that cannot be opened for writing has nobody storing into it from here.
  }
}

}  // namespace stavorix::platform
