// One song's file being decoded, from a start percentage to the end of its audio: its layout,
// where decoding has reached, how many frames count as played (for the reports), and the decoder.
// A song without a frame count or table of its own has its frames walked, on a thread beside the
// decoding once its first sound is out (WalkBeside), or first for a start within it; the walk's
// count then becomes its length. The file is read through pread until the playback asks to stop.
// Playback thread only, but for what the walk tells.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "platform/audio/internal/decoder.h"
#include "platform/audio/internal/mp3_scanner.h"
#include "platform/audio/internal/song_file.h"

namespace audio {

class SongDecoding {
 public:
  // The song in the open file `fd`, which it owns from now on; `stop` ends every read at once, and
  // lives as long as the song (it may own it). `number`: its place among the songs of one
  // playback, from 0.
  SongDecoding(int fd, int start, std::shared_ptr<const std::atomic<bool>> stop, uint64_t number);
  // Waits for a walk beside it to end (at once once the playback is asked to stop).
  ~SongDecoding();
  SongDecoding(const SongDecoding&) = delete;
  SongDecoding& operator=(const SongDecoding&) = delete;

  uint64_t Number() const { return number_; }
  // The file as it was opened.
  const std::optional<FileIdentity>& Identity() const { return identity_; }
  // The file holds MPEG audio.
  bool HasAudio() const { return layout_.has_value(); }
  // Nothing was left to play: the start lay at the end of the audio.
  bool StartedAtEnd() const;
  const ByteSource& Source() const;
  // The song's length, and the place of its first frame decoded, in microseconds.
  int64_t LengthMicroseconds() const;
  double StartMicroseconds() const;
  // The percentage the frames counted so far reach, 0 to 99.
  int Percent() const;
  // Walks the song's frames on a thread of its own when it needs a walk and has none yet; once a
  // walk has corrected its count, `length_changed` gets its new length (from that thread).
  void WalkBeside(std::function<void(int64_t length_us)> length_changed);

  // Decodes the next frame of the audio: its samples (valid until the next call, and for a song
  // started in its middle a frame's worth, the encoder's silence at the end left out) and their
  // format; false at the end of the audio, a stop, or past a stretch without any frame.
  bool NextFrame(const uint8_t** samples, size_t* bytes, PcmFormat* format);

 private:
  int fd_;
  uint64_t number_;
  std::optional<FileIdentity> identity_;
  std::shared_ptr<const std::atomic<bool>> stop_;
  std::unique_ptr<ByteSource> source_;
  std::optional<StreamLayout> layout_;
  uint64_t offset_ = 0;   // where the next read of the file begins
  uint64_t counted_ = 0;  // frames that count as played
  // The frames the reports count by: the layout's, or a walk's once it is done.
  std::atomic<uint64_t> total_frames_ = 1;
  bool walked_ = true;  // false: it wants a walk beside the decoding
  std::thread walker_;
  double start_us_ = 0;
  std::unique_ptr<Decoder> decoder_;
  std::vector<uint8_t> chunk_;  // what is read of the file at a time
  // Decoded from the middle, the decoder cannot tell where the encoder's silence at the end
  // begins: that many samples are held back until a frame after them shows they are sound.
  uint32_t end_padding_ = 0;
  std::vector<uint8_t> held_, given_;
  PcmFormat held_format_;
};

}  // namespace audio
