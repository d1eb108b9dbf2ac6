// Reads the layout of an MP3 stream without decoding it: where the first audio frame starts
// (after ID3v2 tags), where the audio ends (before the tags appended to it: ID3v1, APE, Lyrics3,
// ID3v2 with a footer), the first frame's size, an encoder's Xing/Info or VBRI header with its
// frame count and table, and from those the song's total number of frames and the byte where a
// start percentage begins. Every read is bounds-checked.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace audio {

// Random access to the bytes of a stream (a file, or memory in tests).
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual uint64_t Size() const = 0;
  // Copies up to `length` bytes from `offset`; yields how many were copied.
  virtual size_t Read(uint64_t offset, uint8_t* into, size_t length) const = 0;
};

class MemorySource : public ByteSource {
 public:
  explicit MemorySource(std::string_view bytes) : bytes_(bytes) {}
  uint64_t Size() const override { return bytes_.size(); }
  size_t Read(uint64_t offset, uint8_t* into, size_t length) const override;

 private:
  std::string_view bytes_;
};

struct FrameHeader {
  int version = 0;  // 1 MPEG 1, 2 MPEG 2, 25 MPEG 2.5
  int layer = 0;    // 1 to 3
  int bitrate = 0;  // bits per second
  int sample_rate = 0;
  int channels = 0;
  bool padding = false;
  // Free format: the bitrate is the encoder's own and not in the header; the frame's length is
  // found from where the next frame starts, and `bitrate` and `size` are 0 here.
  bool free_format = false;
  uint32_t size = 0;  // bytes, header included
};

// The header that these four bytes start, if they form a valid one.
std::optional<FrameHeader> ParseFrameHeader(const uint8_t bytes[4]);

// A frame's length in bytes: its header's own, or for free format `free_frame_size` (the
// stream's, without padding) plus its padding; 0 when that is not known.
uint32_t FrameLength(const FrameHeader& header, uint32_t free_frame_size);
// A frame header that could follow `first` in its stream: the same version, layer, rate and kind
// of bitrate.
bool Follows(const FrameHeader& first, const std::optional<FrameHeader>& next);

struct FrameIndex;  // frame_walk.h

// The seek table of a VBRI header: entry i holds the bytes of frames i × frames_per_entry up to
// the next entry's, counted from the first frame after the header's own.
struct VbriTable {
  uint32_t frames_per_entry = 0;
  std::vector<uint64_t> bytes;
};

struct StreamLayout {
  uint64_t first_frame = 0;  // offset of the first frame (an encoder's header frame counts)
  uint64_t audio_end = 0;    // the stream's size less the tags appended to its audio
  uint32_t first_frame_size = 0;
  uint32_t free_frame_size = 0;  // free format: a frame's length without its padding byte; else 0
  bool xing = false;             // a Xing or Info header in the first frame
  bool vbri = false;             // a VBRI header (Fraunhofer's encoders) in the first frame
  // The frame count of either header; none where it has none, or says 0.
  std::optional<uint32_t> header_frames;
  // A Xing table of contents; none where it has none, or one that is all zeros or falls.
  std::optional<std::array<uint8_t, 100>> toc;
  std::optional<VbriTable> vbri_table;  // none where it has none, or one of zeros
  // The stream's size in bytes as either header gives it; none where it gives none. A header
  // that counts well more bytes than the file holds is of a file cut short (a download that
  // stopped): its count and table describe sound that is not there, and are dropped.
  std::optional<uint32_t> header_bytes;
  // Samples of the encoder's silence at the end of the sound that a decoder fed from the first
  // frame leaves out (LAME's tag in an Xing or Info header gives it); 0 where none is known.
  uint32_t end_padding = 0;
  // Set once a walk of the frames is known to place starts better than the first frame's size
  // (AdoptWalk in frame_walk.h).
  std::shared_ptr<const FrameIndex> index;
  uint64_t total_frames = 0;  // at least 1
  int sample_rate = 0;        // of the first frame
  int samples_per_frame = 0;  // of the first frame: 384, 1152, or 576 for MPEG 2 and 2.5 layer 3

  // How long `frames` frames last, in microseconds; the song's length is that of total_frames,
  // the same count the reports use.
  int64_t MicrosecondsOf(uint64_t frames) const {
    return sample_rate > 0 ? static_cast<int64_t>(frames * samples_per_frame * 1000000 /
                                                  static_cast<uint64_t>(sample_rate))
                           : 0;
  }

  // S: the audio's size in bytes, tags left out.
  uint64_t Size() const { return audio_end - first_frame; }
  // Where the first frame of sound begins: an encoder's header frame holds none.
  uint64_t FirstSoundFrame() const { return first_frame + (xing || vbri ? first_frame_size : 0); }
  // Without a count or a table of its own, a walk of the stream's frames tells more.
  bool WantsWalk() const { return !header_frames || !(toc || vbri_table); }
};

// The layout, or nothing when the stream holds no MPEG audio frame. A source that stops
// giving bytes (playback asked to stop) ends the scan at once.
std::optional<StreamLayout> ScanStream(const ByteSource& source);

struct StartPoint {
  uint64_t offset = 0;          // where decoding begins
  uint64_t frames_counted = 0;  // frames that count as played already, for the reports
};

// Where a start of `percent` (held within 0 to 100) begins: the Xing or VBRI table where there is
// one; else the frame p × total ÷ 100 found by the layout's index; else whole frames of the first
// frame's size. A start by a table or by sizes is moved on to the next frame header found within a
// frame's length. 100 is the end of the audio.
StartPoint StartAt(const ByteSource& source, const StreamLayout& layout, int percent);

}  // namespace audio
