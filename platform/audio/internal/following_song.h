// The song that is to follow the one sounding, made ready on a thread of its own: its file opened,
// scanned and its first piece decoded. A file on a mount that hangs, or reads that crawl, keep only
// that thread waiting; the playback that waits for the song gives it up at its deadline and the
// song that sounds ends as it would have.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "platform/audio/internal/song_decoding.h"
#include "platform/audio/internal/song_file.h"

namespace audio {

struct PreparedSong {
  std::unique_ptr<SongDecoding> song;  // decoding goes on from after its first piece
  std::vector<uint8_t> samples;        // the first piece, decoded
  PcmFormat format;
  // Its reports: where in `samples` the sound of each lies, and its percentage.
  std::vector<std::pair<size_t, int>> reports;
  int last_report = -1;
};

class FollowingSong {
 public:
  // Starts making song `number` of a playback ready from the file `opening` opens, decoded as far
  // as `piece` bytes of sound.
  static std::shared_ptr<FollowingSong> Start(std::shared_ptr<SongOpening> opening, uint64_t number,
                                              size_t piece);
  // The song, once ready within `limit` and holding sound; else nothing, and it is given up.
  std::optional<PreparedSong> TakeWithin(std::chrono::steady_clock::duration limit);
  // Every read of its file ends, from now on: before it is ready, or while it plays.
  void Stop();

 private:
  void Prepare(int fd, uint64_t number, size_t piece);

  std::shared_ptr<std::atomic<bool>> stop_ = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<SongOpening> opening_;
  std::mutex mutex_;
  std::condition_variable ready_;
  bool done_ = false;  // under mutex_, as prepared_
  std::optional<PreparedSong> prepared_;
};

}  // namespace audio
