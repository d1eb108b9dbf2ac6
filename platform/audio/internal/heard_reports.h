// Progress reports held back until the sound they belong to is about to be heard, so that the
// slider keeps pace with the song however far ahead of the sound the decoding runs. A report is
// sent up to `lead` bytes early, when the playback wakes anyway to write, rather than on a wake
// of its own; an exact one (a song's end) only once its sound is reached. Songs that follow one
// another on one output are numbered from 0; a song's reports wait, even when due, until the song
// is released (the window has taken it as the song playing). Playback thread only.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>

namespace audio {

class HeardReports {
 public:
  using Clock = std::chrono::steady_clock;
  // `send` gets the report's value and the number of its song.
  explicit HeardReports(std::function<void(int value, uint64_t song)> send)
      : send_(std::move(send)) {}
  explicit HeardReports(std::function<void(int)> send)
      : send_([send = std::move(send)](int value, uint64_t) { send(value); }) {}

  // `value` of song `song` is due once the output has played `at` bytes.
  void Add(uint64_t at, int value, uint64_t song = 0, bool exact = false) {
    held_.push_back({at, value, song, exact});
  }
  // Songs up to `song` may have their reports sent.
  void Release(uint64_t song) { released_ = std::max(released_, song); }
  // Sends every released report that `heard` bytes, and `lead` more, reach; yields when the next
  // one is due at `bytes_per_second`: time_point::max() when none is held, the sound stands still
  // (paused), the output cannot tell yet what it has played, or the next waits for its song.
  Clock::time_point SendHeard(std::optional<uint64_t> heard, uint64_t lead, bool paused,
                              double bytes_per_second);
  // Sends every released report held: the output they waited on is finished or gone. Those of
  // songs not released yet are due at once on the next output.
  void SendAll();
  // The first `bytes` have been heard on an output that failed; the rest goes on from the start
  // of another.
  void Carry(uint64_t bytes);

 private:
  struct Held {
    uint64_t at;
    int value;
    uint64_t song;
    bool exact;
  };
  bool Sendable(const Held& held) const { return held.song <= released_; }
  void SendFront();

  std::deque<Held> held_;
  std::function<void(int, uint64_t)> send_;
  uint64_t released_ = 0;
};

}  // namespace audio
