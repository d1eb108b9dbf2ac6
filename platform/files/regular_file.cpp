#include "platform/files/internal/regular_file.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

int OpenRegularFile(const char* path, int flags, struct stat& info) {
  // Looked at before opening; non-blocking in case it is swapped for something else meanwhile.
  if (stat(path, &info) != 0) return -1;
  int fd = S_ISREG(info.st_mode) ? open(path, flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC) : -1;
  if (fd >= 0 && (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))) {  // replaced in between
    close(fd);
    fd = -1;
  }
  if (!S_ISREG(info.st_mode)) errno = EINVAL;
  return fd;
}
