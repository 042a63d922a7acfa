// SPDX-License-Identifier: GPL-3.0-or-later
// Holds a write lock on a file, as another program storing into a score table does, until it is
// ended: `lock_holder FILE READY` locks FILE, then makes the file READY and waits for a signal.

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 3) {
    (void)std::fprintf(stderr, "usage: lock_holder FILE READY\n");
    return 2;
  }
  const int fd = ::open(argv[1], O_RDWR | O_CLOEXEC);
  if (fd < 0) {
    std::perror(argv[1]);
    return 1;
  }
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  // The process's own kind of lock: the program's locks of the open file must respect it too.
  if (::fcntl(fd, F_SETLKW, &lock) != 0) {
    std::perror("fcntl");
    return 1;
  }
  const int ready = ::open(argv[2], O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (ready >= 0) ::close(ready);
  for (;;) ::pause();
}
