// A song's file as a byte source, read with pread so that the file's own offset stays where it
// is. Given a stop flag, it gives no more bytes once the flag is set, so that every loop over it
// (the scanner's, the decoder's, the tag reader's) ends at its next read when a playback stops.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/audio/internal/mp3_scanner.h"

namespace audio {

class FileSource : public ByteSource {
 public:
  // `fd` and `stop` outlive the source; without a flag, reads run to the end of what is asked.
  explicit FileSource(int fd, const std::atomic<bool>* stop = nullptr);
  uint64_t Size() const override { return size_; }
  // Short only at the end of the file, on a read error, or once the flag is set.
  size_t Read(uint64_t offset, uint8_t* into, size_t length) const override;

 private:
  int fd_;
  const std::atomic<bool>* stop_;
  uint64_t size_;  // as the file was when the source was made
};

}  // namespace audio
