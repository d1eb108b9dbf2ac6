// Opening a song's file without the user-interface thread ever waiting on it: the open runs on a
// thread of its own, so a file on a mount that hangs keeps only that thread waiting.
#pragma once

#include <sys/types.h>

#include <QByteArray>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

namespace audio {

// A file as it is now: another file at the same path, or the same one changed (written, cut,
// grown), is not the same.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  int64_t modified_ns = 0;
  bool operator==(const FileIdentity&) const = default;
};
// The identity of the open file `fd`; nothing when it cannot be told.
std::optional<FileIdentity> IdentityOf(int fd);

class SongOpening {
 public:
  // Starts opening the file at the file-system path `native`. Only a regular file is opened.
  static std::shared_ptr<SongOpening> Start(QByteArray native);

  // Whether the file was opened, once the open has ended within `limit`; nothing while it still
  // waits.
  std::optional<bool> OpenedWithin(std::chrono::milliseconds limit);
  // The identity of the file opened; nothing while it is not open (or was taken).
  std::optional<FileIdentity> Identity();
  // Waits for the open's end or for Abandon, whichever comes first: the open file, which the
  // caller then owns, or -1.
  int Take();
  // Nobody takes the file any more: a file that opens later is closed at once.
  void Abandon();

 private:
  std::mutex mutex_;
  std::condition_variable ended_;
  bool done_ = false, abandoned_ = false;
  int fd_ = -1;
};

}  // namespace audio
