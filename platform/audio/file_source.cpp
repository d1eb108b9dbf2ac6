/*
 * Reads a song's file at given offsets without moving the file's own offset, and stops early once
 * the shared stop flag is set.
 */
#include "platform/audio/internal/file_source.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace audio {

FileSource::FileSource(int fd, const std::atomic<bool>* stop) : fd_(fd), stop_(stop) {
  struct stat info {};
  size_ = fstat(fd, &info) == 0 && info.st_size > 0 ? static_cast<uint64_t>(info.st_size) : 0;
}

size_t FileSource::Read(uint64_t offset, uint8_t* into, size_t length) const {
  size_t done = 0;
  while (done < length && !(stop_ && *stop_)) {
    const ssize_t n = pread(fd_, into + done, length - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;  // a signal came first; the file still has the bytes
    // A zero return means the end of the file, a negative one another error; either way the bytes
    // read so far are returned.
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  return done;
}

}  // namespace audio
