#include "platform/files/internal/profile_storage.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QSaveFile>

namespace {

constexpr size_t kPiece = 64 * 1024;

ssize_t ReadSome(int fd, char* into, size_t size) {
  ssize_t got;
  do got = read(fd, into, size);
  while (got < 0 && errno == EINTR);
  return got;
}

bool WriteAll(int fd, std::string_view bytes) {
  for (size_t done = 0; done < bytes.size();) {
    ssize_t put = pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    done += static_cast<size_t>(put);
  }
  return true;
}

// The new file takes the old one's owner, group and mode before it replaces it.
bool TakeOwnerAndMode(int fd, const struct stat& old) {
  struct stat now {};
  if (fstat(fd, &now) != 0) return false;
  if ((now.st_uid != old.st_uid || now.st_gid != old.st_gid) &&
      fchown(fd, old.st_uid, old.st_gid) != 0)
    return false;
  return fchmod(fd, old.st_mode & 07777) == 0;
}

enum class Replaced { kYes, kNo, kNotHere };

Replaced ReplaceWhole(const QString& location, std::string_view content, const struct stat* old) {
  QSaveFile save(location);
  // Unbuffered, so that a short write (a full disk) is seen here and the old file is kept.
  if (!save.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return Replaced::kNotHere;
  if (old && !TakeOwnerAndMode(save.handle(), *old)) {
    save.cancelWriting();
    return Replaced::kNotHere;
  }
  qint64 size = static_cast<qint64>(content.size());
  if (save.write(content.data(), size) != size) {
    save.cancelWriting();
    return Replaced::kNo;
  }
  return save.commit() ? Replaced::kYes : Replaced::kNo;
}

// Room for the new content is reserved before a byte is overwritten, so a full disk leaves the
// old content as it was. The caller holds the file's lock.
bool RewriteInPlace(int fd, std::string_view content) {
  struct stat now {};
  if (fstat(fd, &now) != 0) return false;
  off_t size = static_cast<off_t>(content.size());
  if (posix_fallocate(fd, 0, size) != 0) {
    if (size > now.st_size)
      (void)!ftruncate(fd, now.st_size);  // whatever part of the room was made
    return false;
  }
  bool written = WriteAll(fd, content) && ftruncate(fd, size) == 0;
  flock(fd, LOCK_UN);  // the other writer need not wait for the disk as well
  return written && fsync(fd) == 0;
}

}  // namespace

bool LockProfile(int fd, int operation) {
  for (int tries = 0; tries < 40; ++tries) {
    if (flock(fd, operation | LOCK_NB) == 0) return true;
    usleep(1000);
  }
  return false;
}

Descriptor::~Descriptor() {
  if (fd_ >= 0) close(fd_);
}

std::optional<std::string> ReadProfileBytes(int fd) {
  std::string bytes;
  for (;;) {
    size_t had = bytes.size();
    bytes.resize(std::min(had + kPiece, kProfileLimit + 1));
    ssize_t got = ReadSome(fd, bytes.data() + had, bytes.size() - had);
    if (got < 0) return std::nullopt;
    bytes.resize(had + static_cast<size_t>(got));
    if (bytes.size() > kProfileLimit) return std::nullopt;
    if (got == 0) return bytes;
  }
}

ProfileLines::ProfileLines(int fd) : fd_(fd) {
  while (buffer_.size() < 3 && !end_) Fill();
  encoding_ = MarkedEncoding(buffer_);
  start_ = ByteOrderMark(encoding_).size();
}

void ProfileLines::Fill() {
  buffer_.erase(0, start_);
  start_ = 0;
  // One byte past the limit tells a file that ends there from one that goes on.
  size_t want = std::min(kPiece, kProfileLimit + 1 - read_);
  size_t had = buffer_.size();
  buffer_.resize(had + want);
  ssize_t got = ReadSome(fd_, buffer_.data() + had, want);
  buffer_.resize(had + static_cast<size_t>(std::max<ssize_t>(got, 0)));
  read_ += buffer_.size() - had;
  if (read_ > kProfileLimit) {
    buffer_.resize(buffer_.size() - (read_ - kProfileLimit));
    cut_ = true;
  }
  end_ = got <= 0 || cut_;
  cut_ = cut_ || got < 0;
}

bool ProfileLines::Next(std::string_view& line) {
  size_t unit = LineBreak(encoding_).size();
  for (;;) {
    size_t end = LineEnd(buffer_, start_, encoding_, scanned_);
    if (end == std::string_view::npos && end_) {
      // The last line needs no break, unless the limit or a failed read cut it short.
      if (cut_ || start_ == buffer_.size()) return false;
      end = buffer_.size();
    }
    if (end != std::string_view::npos) {
      line = std::string_view(buffer_).substr(start_, end - start_);
      start_ = end;
      scanned_ = 0;
      return true;
    }
    scanned_ = (buffer_.size() - start_) / unit * unit;
    Fill();
  }
}

bool StoreProfile(const QString& location, std::string_view content, int fd,
                  const struct stat* old) {
  switch (ReplaceWhole(location, content, old)) {
    case Replaced::kYes:
      return true;
    case Replaced::kNo:
      return false;
    case Replaced::kNotHere:
      return old && fd >= 0 && RewriteInPlace(fd, content);
  }
  return false;
}
