#include "platform/audio/internal/song_decoding.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>

#include "platform/audio/internal/file_source.h"
#include "platform/audio/internal/frame_walk.h"

namespace audio {
namespace {

constexpr size_t kChunk = 16 * 1024;
// Past this much data without a frame the song is over: what follows (zeros of a sparse file,
// junk, a tag) is no sound, and searching all of it for a frame would only burn time.
constexpr uint64_t kMostBytesWithoutFrame = 1 << 20;

// The last walk made, of one file: a seek in the song being played finds its index here and
// starts at once. Any thread.
class KeptWalk {
 public:
  static std::shared_ptr<const FrameIndex> Of(int fd) {
    std::optional<FileIdentity> file = IdentityOf(fd);
    std::lock_guard lock(Mutex());
    return file && file == Kept().file ? Kept().walk : nullptr;
  }
  static void Keep(int fd, std::shared_ptr<const FrameIndex> walk) {
    std::optional<FileIdentity> file = IdentityOf(fd);
    std::lock_guard lock(Mutex());
    Kept() = {file, file ? std::move(walk) : nullptr};
  }

 private:
  struct Entry {
    std::optional<FileIdentity> file;
    std::shared_ptr<const FrameIndex> walk;
  };
  // Never freed: a playback's thread stuck on a hung mount may still end after the program's end.
  static std::mutex& Mutex() {
    static auto* mutex = new std::mutex;
    return *mutex;
  }
  static Entry& Kept() {
    static auto* kept = new Entry;
    return *kept;
  }
};

// For a song without a frame count or a table of its own: the walk of its frames kept from
// before, or for a start within a song without a table (which the walk's index places) one made
// now, taken into `layout`. false: there is none yet, and a walk beside the decoding should make
// one.
bool TakeFrameWalk(int fd, int start, const ByteSource& source, StreamLayout& layout) {
  if (!layout.WantsWalk()) return true;
  std::shared_ptr<const FrameIndex> walk = KeptWalk::Of(fd);
  if (!walk && start > 0 && start < 100 && !layout.toc && !layout.vbri_table) {
    walk = std::make_shared<const FrameIndex>(WalkFrames(source, layout));
    // Cut short by a stop (or a file cut short meanwhile): the first frame's size places it.
    if (!walk->complete) return true;
    KeptWalk::Keep(fd, walk);
  }
  if (!walk) return false;
  AdoptWalk(layout, std::move(walk));
  return true;
}

}  // namespace

SongDecoding::SongDecoding(int fd, int start, std::shared_ptr<const std::atomic<bool>> stop,
                           uint64_t number)
    : fd_(fd),
      number_(number),
      identity_(IdentityOf(fd)),
      stop_(std::move(stop)),
      source_(std::make_unique<FileSource>(fd, stop_.get())) {
  layout_ = ScanStream(*source_);
  if (!layout_) return;
  walked_ = TakeFrameWalk(fd, start, *source_, *layout_);
  total_frames_ = layout_->total_frames;
  StartPoint point = StartAt(*source_, *layout_, start);
  offset_ = point.offset;
  counted_ = point.frames_counted;
  start_us_ = static_cast<double>(layout_->MicrosecondsOf(counted_));
  const bool from_the_start = offset_ == layout_->first_frame;
  decoder_ = std::make_unique<Decoder>(from_the_start);
  // From the first frame the decoder leaves the encoder's silence out itself.
  if (!from_the_start) end_padding_ = layout_->end_padding;
}

SongDecoding::~SongDecoding() {
  if (walker_.joinable()) walker_.join();
  if (fd_ >= 0) close(fd_);
}

void SongDecoding::WalkBeside(std::function<void(int64_t length_us)> length_changed) {
  if (walked_ || !layout_) return;
  walked_ = true;
  walker_ = std::thread([this, layout = *layout_, length_changed = std::move(length_changed)] {
    auto walk = std::make_shared<const FrameIndex>(WalkFrames(*source_, layout));
    if (!walk->complete) return;
    KeptWalk::Keep(fd_, walk);
    StreamLayout walked = layout;
    if (!AdoptWalk(walked, std::move(walk))) return;
    total_frames_ = walked.total_frames;
    length_changed(walked.MicrosecondsOf(walked.total_frames));
  });
}

bool SongDecoding::StartedAtEnd() const { return layout_ && offset_ >= layout_->audio_end; }

const ByteSource& SongDecoding::Source() const { return *source_; }

int64_t SongDecoding::LengthMicroseconds() const {
  return layout_ ? layout_->MicrosecondsOf(layout_->total_frames) : 0;
}

double SongDecoding::StartMicroseconds() const { return start_us_; }

int SongDecoding::Percent() const {
  return layout_ ? static_cast<int>(std::min<uint64_t>(99, counted_ * 100 / total_frames_.load()))
                 : 0;
}

bool SongDecoding::NextFrame(const uint8_t** samples, size_t* bytes, PcmFormat* format) {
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
  if (end_padding_ == 0) return true;
  // What is held of another format is no sound of this one.
  if (!(held_format_ == *format)) held_.clear();
  held_format_ = *format;
  held_.insert(held_.end(), *samples, *samples + *bytes);
  const size_t hold = static_cast<size_t>(end_padding_) * std::max(format->channels, 1) * 2;
  const size_t out = held_.size() > hold ? held_.size() - hold : 0;
  given_.assign(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(out));
  held_.erase(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(out));
  *samples = given_.data();
  *bytes = out;
  return true;
}

}  // namespace audio
