// Arbitrary bytes through the stream scanner, every start percentage, the walk of the frames and
// starts by its index, and the decoder, as the playback service uses them.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/audio/internal/decoder.h"
#include "platform/audio/internal/frame_walk.h"
#include "platform/audio/internal/mp3_scanner.h"

namespace {

constexpr int kStarts[] = {-1, 0, 1, 37, 50, 99, 100, 101};

// Every start lies within the audio; once a walk is taken, it counts no more frames than the song
// has. (Before, a header's count may be smaller than the frames the first frame's size counts.)
void CheckStarts(const audio::ByteSource& source, const audio::StreamLayout& layout, bool walked) {
  for (int p : kStarts) {
    audio::StartPoint start = audio::StartAt(source, layout, p);
    if (start.offset > layout.audio_end || (walked && start.frames_counted > layout.total_frames))
      __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  audio::MemorySource source(bytes);
  auto layout = audio::ScanStream(source);
  uint64_t from = 0;
  if (layout) {
    if (layout->audio_end > size || layout->first_frame >= layout->audio_end) __builtin_trap();
    CheckStarts(source, *layout, false);
    from = audio::StartAt(source, *layout, 37).offset;

    auto walk = std::make_shared<const audio::FrameIndex>(audio::WalkFrames(source, *layout));
    if (!walk->complete || walk->offsets.size() > (1 << 16) ||
        !std::is_sorted(walk->offsets.begin(), walk->offsets.end()) ||
        (!walk->offsets.empty() && walk->offsets.back() >= layout->audio_end))
      __builtin_trap();
    audio::StreamLayout adopted = *layout;
    audio::AdoptWalk(adopted, walk);
    CheckStarts(source, adopted, adopted.index != nullptr);
    // Starts by the index alone, whatever the stream's own count and table.
    audio::StreamLayout indexed = *layout;
    indexed.toc.reset();
    indexed.vbri_table.reset();
    indexed.index = walk;
    indexed.total_frames = std::max<uint64_t>(1, walk->frames);
    CheckStarts(source, indexed, true);
    for (uint64_t frame : {uint64_t{0}, walk->frames / 2, walk->frames})
      if (audio::FrameOffset(source, *layout, *walk, frame) > layout->audio_end) __builtin_trap();
  }
  audio::Decoder decoder;
  // Fed in uneven pieces, as reads from a file arrive.
  for (size_t at = from; at < size;) {
    size_t n = std::min<size_t>(size - at, 1 + (at % 4093));
    decoder.Feed(data + at, n);
    at += n;
    const uint8_t* samples = nullptr;
    size_t out = 0;
    while (decoder.NextFrame(&samples, &out) == audio::Decoder::Result::kFrame) {
      volatile uint8_t touch = samples[out - 1];
      (void)touch;
    }
  }
  return 0;
}
