// Progress reports held back until the sound they belong to is about to be heard, so that the
// slider keeps pace with the song however far ahead of the sound the decoding runs. A report is
// sent up to `lead` bytes early, when the playback wakes anyway to write, rather than on a wake
// of its own. Playback thread only.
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
  explicit HeardReports(std::function<void(int)> send) : send_(std::move(send)) {}

  // `value` is due once the output has played `at` bytes.
  void Add(uint64_t at, int value) { held_.push_back({at, value}); }
  // Sends every report that `heard` bytes, and `lead` more, reach; yields when the next one is due
  // at `bytes_per_second`: time_point::max() when none is held, the sound stands still (paused) or
  // the output cannot tell yet what it has played.
  Clock::time_point SendHeard(std::optional<uint64_t> heard, uint64_t lead, bool paused,
                              double bytes_per_second);
  // Sends every report held: the output they waited on is finished or gone.
  void SendAll();
  // The first `bytes` have been heard on an output that failed; the rest goes on from the start
  // of another.
  void Carry(uint64_t bytes);

 private:
  struct Held {
    uint64_t at;
    int value;
  };
  std::deque<Held> held_;
  std::function<void(int)> send_;
};

}  // namespace audio
