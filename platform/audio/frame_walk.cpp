#include "platform/audio/internal/frame_walk.h"

#include <algorithm>
#include <optional>

namespace audio {
namespace {

// One read brings this much: a song of ordinary frames is walked a few hundred frames a read.
constexpr size_t kPiece = 64 * 1024;
// Past this much junk without a frame the audio is over, as the playback has it too.
constexpr uint64_t kMostJunk = 1 << 20;
// The index's entries at most: then every other one goes, and `every` doubles.
constexpr size_t kMostEntries = 1 << 16;

// The stream's bytes up to `end`, read a piece at a time from wherever they are first asked for.
class Pieces {
 public:
  Pieces(const ByteSource& source, uint64_t end) : source_(source), end_(end), bytes_(kPiece) {}

  // The `length` bytes at `at` (length at most kPiece), valid until the next call; nothing past
  // the end, or once the source has given out.
  const uint8_t* At(uint64_t at, size_t length) {
    if (at >= base_ && at + length <= base_ + held_) return &bytes_[at - base_];
    if (at + length > end_ || gave_out_) return nullptr;
    size_t want = static_cast<size_t>(std::min<uint64_t>(kPiece, end_ - at));
    base_ = at;
    held_ = source_.Read(at, bytes_.data(), want);
    gave_out_ = held_ < want;
    return length <= held_ ? bytes_.data() : nullptr;
  }
  // The source gave fewer bytes than there should be: a stop, or a file cut short.
  bool GaveOut() const { return gave_out_; }

 private:
  const ByteSource& source_;
  const uint64_t end_;
  std::vector<uint8_t> bytes_;
  uint64_t base_ = 0;
  size_t held_ = 0;
  bool gave_out_ = false;
};

struct Frame {
  uint64_t at = 0;
  uint32_t size = 0;
  int bitrate = 0;
};

// Moves from frame to frame of the stream whose first frame the layout names.
class FrameCursor {
 public:
  FrameCursor(const ByteSource& source, const StreamLayout& layout)
      : pieces_(source, layout.audio_end), layout_(layout) {
    if (const uint8_t* bytes = pieces_.At(layout.first_frame, 4)) first_ = ParseFrameHeader(bytes);
  }

  // The frame at `at`, or else the first past junk, within kMostJunk, whose next frame agrees
  // with it (or that ends the audio); nothing at the end of the audio or once the source gave out.
  std::optional<Frame> From(uint64_t at) {
    if (!first_) return std::nullopt;
    if (auto frame = FrameAt(at, 4)) return frame;
    const uint64_t limit = std::min(layout_.audio_end, at + kMostJunk);
    for (uint64_t candidate = at + 1; candidate + 4 <= limit && !pieces_.GaveOut(); ++candidate) {
      const uint8_t* byte = pieces_.At(candidate, 1);
      if (!byte || *byte != 0xFF) continue;
      // The candidate's frame and the next header in one piece, so that the search reads on
      // through the junk instead of back and forth.
      auto frame = FrameAt(candidate, kLongestFrameAndHeader);
      if (!frame) continue;
      uint64_t next = candidate + frame->size;
      if (next == layout_.audio_end || FrameAt(next, 4)) return frame;
    }
    return std::nullopt;
  }
  bool GaveOut() const { return pieces_.GaveOut(); }

 private:
  // More than the longest frame (free format's included) and the next header.
  static constexpr size_t kLongestFrameAndHeader = 4096;

  // A frame of this stream at `at` that ends within the audio, `length` bytes from `at` read in
  // one piece where the audio holds that many.
  std::optional<Frame> FrameAt(uint64_t at, size_t length) {
    if (at + 4 > layout_.audio_end) return std::nullopt;
    const uint8_t* bytes =
        pieces_.At(at, static_cast<size_t>(std::min<uint64_t>(length, layout_.audio_end - at)));
    if (!bytes || bytes[0] != 0xFF) return std::nullopt;
    auto header = ParseFrameHeader(bytes);
    if (!Follows(*first_, header)) return std::nullopt;
    uint32_t size = FrameLength(*header, layout_.free_frame_size);
    if (size == 0 || at + size > layout_.audio_end) return std::nullopt;
    return Frame{at, size, header->bitrate};
  }

  Pieces pieces_;
  const StreamLayout& layout_;
  std::optional<FrameHeader> first_;
};

}  // namespace

FrameIndex WalkFrames(const ByteSource& source, const StreamLayout& layout) {
  FrameIndex index;
  FrameCursor cursor(source, layout);
  std::optional<int> bitrate;
  uint64_t at = layout.FirstSoundFrame();
  while (auto frame = cursor.From(at)) {
    if (index.frames % index.every == 0 && index.offsets.size() == kMostEntries) {
      for (size_t i = 0; i < kMostEntries / 2; ++i) index.offsets[i] = index.offsets[2 * i];
      index.offsets.resize(kMostEntries / 2);
      index.every *= 2;
    }
    if (index.frames % index.every == 0) index.offsets.push_back(frame->at);
    if (!bitrate) bitrate = frame->bitrate;
    index.one_bitrate = index.one_bitrate && frame->bitrate == *bitrate;
    ++index.frames;
    at = frame->at + frame->size;
  }
  index.complete = !cursor.GaveOut();
  return index;
}

uint64_t FrameOffset(const ByteSource& source, const StreamLayout& layout, const FrameIndex& index,
                     uint64_t frame) {
  if (frame >= index.frames || index.offsets.empty()) return layout.audio_end;
  size_t entry = std::min<uint64_t>(frame / index.every, index.offsets.size() - 1);
  uint64_t at = index.offsets[entry];
  FrameCursor cursor(source, layout);
  for (uint64_t walked = uint64_t{entry} * index.every;; ++walked) {
    auto found = cursor.From(at);
    if (!found) return layout.audio_end;
    if (walked == frame) return found->at;
    at = found->at + found->size;
  }
}

bool AdoptWalk(StreamLayout& layout, std::shared_ptr<const FrameIndex> walk) {
  if (!walk || !walk->complete || walk->frames == 0 || !layout.WantsWalk()) return false;
  if (layout.header_frames) {
    layout.index = std::move(walk);
    return false;
  }
  uint64_t drift = walk->frames > layout.total_frames ? walk->frames - layout.total_frames
                                                      : layout.total_frames - walk->frames;
  // Within a second, and within a percent: a short song whose first frame is an encoder's header
  // of another bitrate would be a third off and still within the second.
  if (walk->one_bitrate &&
      drift * static_cast<uint64_t>(layout.samples_per_frame) <=
          static_cast<uint64_t>(layout.sample_rate) &&
      drift * 100 <= walk->frames)
    return false;
  layout.total_frames = walk->frames;
  layout.index = std::move(walk);
  return true;
}

}  // namespace audio
