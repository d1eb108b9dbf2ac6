// A walk over the frame headers of an MP3 stream, from its first frame of sound to the end of its
// audio: how many frames there are, whether they all have one bitrate, and where every so many of
// them begin, so that a start lands on its frame in a stream without a table of its own. The
// stream is read in large pieces; junk between frames is skipped up to a bound, and a source that
// stops giving bytes ends the walk at once.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/audio/internal/mp3_scanner.h"

namespace audio {

struct FrameIndex {
  uint64_t frames = 0;      // frames of sound; an encoder's header frame is left out
  bool one_bitrate = true;  // every frame has the first one's bitrate
  // The walk reached the end of the audio (or junk past the bound), rather than a source that
  // gave out: a playback asked to stop, or a file cut short meanwhile.
  bool complete = false;
  // offsets[i] is where frame i × every begins. `every` doubles whenever the entries would pass
  // a bound, so that a stream of any length costs at most about half a megabyte.
  uint32_t every = 8;
  std::vector<uint64_t> offsets;
};

FrameIndex WalkFrames(const ByteSource& source, const StreamLayout& layout);

// Where frame `frame` of sound begins (0 is the first after an encoder's header frame): the
// index's nearest entry before it, then whole frames walked. The end of the audio for a frame past
// the last one, or when the source gives out.
uint64_t FrameOffset(const ByteSource& source, const StreamLayout& layout, const FrameIndex& index,
                     uint64_t frame);

// Takes a complete walk into a layout that wants one (StreamLayout::WantsWalk). Without a count of
// its own the layout takes the walked count, and places starts by the index, unless the stream has
// one bitrate and its first frame's size gives a count within a second and within a percent of
// the walked one: that rule then stays, as it was. With a count but no table, the count stays and
// starts go by the index. Yields whether total_frames changed.
bool AdoptWalk(StreamLayout& layout, std::shared_ptr<const FrameIndex> walk);

}  // namespace audio
