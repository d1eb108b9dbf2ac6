// The file side of profile files. Reads and writes run on the user-interface thread, so no more
// than the first kProfileLimit bytes of a file are ever looked at, and nothing waits for a pipe
// or a device that merely bears the file's name.
#pragma once

#include <sys/stat.h>

#include <QString>
#include <optional>
#include <string>
#include <string_view>

#include "platform/files/profile_encoding.h"

// 1 MiB: a settings file holds a few hundred bytes, and one of several megabytes is not ours;
// reading and parsing this much stays far below the time a selection may take.
constexpr size_t kProfileLimit = size_t{1} << 20;

// An open file, closed when it goes.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor();
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// Takes the file's lock, LOCK_SH to read or LOCK_EX to write, so that no reader or writer sees a
// rewrite in place half done. Another program's rewrite takes well under a millisecond: it is
// waited for a little, never long on the user-interface thread; false when it still holds on.
bool LockProfile(int fd, int operation);

// The whole file from its start; nothing when it is longer than kProfileLimit or cannot be read.
std::optional<std::string> ReadProfileBytes(int fd);

// The lines of a file, read in pieces, in the encoding its byte-order mark names (kUtf8 for a
// file without one). Only lines that end within the first kProfileLimit bytes are given; memory
// stays within the longest of them.
class ProfileLines {
 public:
  explicit ProfileLines(int fd);
  ProfileEncoding Encoding() const { return encoding_; }
  // The next line with its break; false at the end. The view lasts until the next call.
  bool Next(std::string_view& line);

 private:
  void Fill();

  int fd_;
  ProfileEncoding encoding_ = ProfileEncoding::kUtf8;
  std::string buffer_;
  size_t start_ = 0;    // where the next line starts in buffer_
  size_t scanned_ = 0;  // how much of that line has been searched for its break
  size_t read_ = 0;     // bytes read from the file
  bool end_ = false, cut_ = false;
};

// Puts `content` in place of the file at `location`; `old` describes the file now there and
// `fd` is open on it for writing and locked (-1 if it could not be locked), or `old` is null for
// a new file. Normally a new file, which takes the old one's owner, group and mode, replaces it
// whole. Where the folder takes no new file, or a new file could not have that owner and group,
// the file is rewritten in place, if it is locked.
bool StoreProfile(const QString& location, std::string_view content, int fd,
                  const struct stat* old);
