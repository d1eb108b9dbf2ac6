/*
 * Prepares the next song on a detached thread that holds its own shared reference to it: the
 * opened file is decoded up to `piece` bytes, with percent reports placed by sample offset, and
 * the result is published under mutex_. TakeWithin waits for that result until its deadline, then
 * takes the song or gives it up. Stop sets the shared flag so that every read of the file ends.
 */
#include "platform/audio/internal/following_song.h"

#include <thread>

namespace audio {

std::shared_ptr<FollowingSong> FollowingSong::Start(std::shared_ptr<SongOpening> opening,
                                                    uint64_t number, size_t piece) {
  auto following = std::make_shared<FollowingSong>();
  following->opening_ = opening;
  // Detached: a thread stuck on a hung mount must not be waited for; it owns what it touches.
  std::thread([following, opening = std::move(opening), number, piece] {
    following->Prepare(opening->Take(), number, piece);
  }).detach();
  return following;
}

void FollowingSong::Prepare(int fd, uint64_t number, size_t piece) {
  std::optional<PreparedSong> prepared;
  if (fd >= 0) {
    prepared.emplace();
    prepared->song = std::make_unique<SongDecoding>(fd, 0, stop_, number);
    SongDecoding& song = *prepared->song;
    while (prepared->samples.size() < piece && !*stop_) {
      // The percentage is kept from falling; because last_report starts at -1, the first pass
      // always records a report at offset 0.
      int value = std::max(prepared->last_report, song.Percent());
      if (value != prepared->last_report)
        prepared->reports.emplace_back(prepared->samples.size(), value);
      prepared->last_report = value;
      const uint8_t* samples = nullptr;
      size_t bytes = 0;
      PcmFormat format;
      if (!song.NextFrame(&samples, &bytes, &format)) break;
      // One format: a song that changes it on its way plays as any other, later.
      if (!prepared->samples.empty() && !(format == prepared->format)) return Stop();
      prepared->format = format;
      prepared->samples.insert(prepared->samples.end(), samples, samples + bytes);
    }
  }
  std::lock_guard lock(mutex_);
  done_ = true;
  prepared_ = std::move(prepared);
  ready_.notify_all();
}

std::optional<PreparedSong> FollowingSong::TakeWithin(std::chrono::steady_clock::duration limit) {
  std::optional<PreparedSong> prepared;
  {
    std::unique_lock lock(mutex_);
    ready_.wait_for(lock, limit, [this] { return done_ || *stop_; });
    prepared = std::exchange(prepared_, std::nullopt);
  }
  // The song is given up, and its thread stopped, when nothing arrived in time, the file did not
  // open, or no sound was decoded.
  if (!prepared || prepared->samples.empty() || *stop_) {
    Stop();
    return std::nullopt;
  }
  return prepared;
}

void FollowingSong::Stop() {
  *stop_ = true;
  opening_->Abandon();
  std::lock_guard lock(mutex_);
  ready_.notify_all();
}

}  // namespace audio
