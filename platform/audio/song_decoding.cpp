#include "platform/audio/internal/song_decoding.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace audio {
namespace {

constexpr size_t kChunk = 16 * 1024;
// Past this much data without a frame the song is over: what follows (zeros of a sparse file,
// junk, a tag) is no sound, and searching all of it for a frame would only burn time.
constexpr uint64_t kMostBytesWithoutFrame = 1 << 20;

}  // namespace

// The song's file, read until the playback is asked to stop: from then on it gives no bytes, so
// every loop over it, in the scanner as in decoding, ends at its next read.
class SongDecoding::FileSource : public ByteSource {
 public:
  FileSource(int fd, const std::atomic<bool>& stop) : fd_(fd), stop_(stop) {
    struct stat info {};
    size_ = fstat(fd, &info) == 0 ? static_cast<uint64_t>(info.st_size) : 0;
  }
  uint64_t Size() const override { return size_; }
  size_t Read(uint64_t offset, uint8_t* into, size_t length) const override {
    size_t done = 0;
    while (done < length && !stop_) {
      ssize_t n = pread(fd_, into + done, length - done, static_cast<off_t>(offset + done));
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    return done;
  }

 private:
  int fd_;
  const std::atomic<bool>& stop_;
  uint64_t size_;
};

SongDecoding::SongDecoding(int fd, int start, const std::atomic<bool>& stop, uint64_t number)
    : fd_(fd), number_(number), source_(std::make_unique<FileSource>(fd, stop)) {
  layout_ = ScanStream(*source_);
  if (!layout_) return;
  StartPoint point = StartAt(*source_, *layout_, start);
  offset_ = point.offset;
  counted_ = point.frames_counted;
  start_us_ = static_cast<double>(layout_->MicrosecondsOf(counted_));
  decoder_ = std::make_unique<Decoder>(offset_ == layout_->first_frame);
}

SongDecoding::~SongDecoding() {
  if (fd_ >= 0) close(fd_);
}

bool SongDecoding::StartedAtEnd() const { return layout_ && offset_ >= layout_->audio_end; }

const ByteSource& SongDecoding::Source() const { return *source_; }

int64_t SongDecoding::LengthMicroseconds() const {
  return layout_ ? layout_->MicrosecondsOf(layout_->total_frames) : 0;
}

double SongDecoding::StartMicroseconds() const { return start_us_; }

int SongDecoding::Percent() const {
  return layout_ ? static_cast<int>(std::min<uint64_t>(99, counted_ * 100 / layout_->total_frames))
                 : 0;
}

bool SongDecoding::NextFrame(const uint8_t** samples, size_t* bytes, PcmFormat* format) {
  if (primed_) {
    primed_ = false;
    *samples = primed_samples_;
    *bytes = primed_bytes_;
    *format = decoder_->Format();
    ++counted_;
    return true;
  }
  if (!layout_) return false;
  uint64_t without_frame = 0;
  while (decoder_->NextFrame(samples, bytes) == Decoder::Result::kNeedMore) {
    if (chunk_.empty()) chunk_.resize(kChunk);
    size_t n = offset_ < layout_->audio_end
                   ? source_->Read(offset_, chunk_.data(),
                                   std::min<uint64_t>(kChunk, layout_->audio_end - offset_))
                   : 0;
    if (n == 0 || without_frame >= kMostBytesWithoutFrame) return false;
    offset_ += n;
    without_frame += n;
    decoder_->Feed(chunk_.data(), n);
  }
  *format = decoder_->Format();
  ++counted_;
  return true;
}

std::optional<PcmFormat> SongDecoding::Prime() {
  PcmFormat format;
  if (!NextFrame(&primed_samples_, &primed_bytes_, &format)) return std::nullopt;
  --counted_;  // counted when given out
  primed_ = true;
  return format;
}

}  // namespace audio
