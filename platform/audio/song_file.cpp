#include "platform/audio/internal/song_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>
#include <utility>

#include "platform/files/internal/regular_file.h"

namespace audio {
namespace {

// The file's exact bytes on disk, opened for reading as a song only when it is a regular file. Its
// reads never wait, so the non-blocking flag the open takes is dropped.
int OpenSong(const QByteArray& native) {
  struct stat info {};
  int fd = OpenRegularFile(native.constData(), O_RDONLY, info);
  int flags = fd >= 0 ? fcntl(fd, F_GETFL) : -1;
  if (fd >= 0 && (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)) {
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

std::optional<FileIdentity> IdentityOf(int fd) {
  struct stat info {};
  if (fd < 0 || fstat(fd, &info) != 0) return std::nullopt;
  return FileIdentity{info.st_dev, info.st_ino, info.st_size,
                      int64_t{info.st_mtim.tv_sec} * 1'000'000'000 + info.st_mtim.tv_nsec};
}

std::optional<FileIdentity> SongOpening::Identity() {
  std::lock_guard lock(mutex_);
  return done_ ? IdentityOf(fd_) : std::nullopt;
}

std::shared_ptr<SongOpening> SongOpening::Start(QByteArray native) {
  auto opening = std::make_shared<SongOpening>();
  // Detached: a thread stuck on a hung mount must not be waited for, not even at the program's end.
  std::thread([opening, native = std::move(native)] {
    int fd = OpenSong(native);
    std::lock_guard lock(opening->mutex_);
    if (opening->abandoned_) {
      if (fd >= 0) close(fd);
      fd = -1;
    }
    opening->fd_ = fd;
    opening->done_ = true;
    opening->ended_.notify_all();
  }).detach();
  return opening;
}

std::optional<bool> SongOpening::OpenedWithin(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  if (!ended_.wait_for(lock, limit, [this] { return done_; })) return std::nullopt;
  return fd_ >= 0;
}

int SongOpening::Take() {
  std::unique_lock lock(mutex_);
  ended_.wait(lock, [this] { return done_ || abandoned_; });
  return std::exchange(fd_, -1);
}

void SongOpening::Abandon() {
  std::lock_guard lock(mutex_);
  abandoned_ = true;
  if (fd_ >= 0) close(std::exchange(fd_, -1));
  ended_.notify_all();
}

}  // namespace audio
