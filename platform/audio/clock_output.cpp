// The silent output: keeps time as a sound card would, so that progress reports and the end of a
// song come at their real moments. It takes sound in pieces of a quarter second and sleeps in
// between: the playback looks for the server between pieces, and the song sounds again soon after
// the server is back.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/audio/internal/audio_output.h"

namespace audio {
namespace {

using Clock = AudioOutput::Clock;
using Seconds = std::chrono::duration<double>;
// Written ahead of what is "heard": as little as lets it sleep a piece at a time, since what it
// holds is skipped when the server comes back.
constexpr Seconds kBuffer{0.25};
constexpr Seconds kPiece{0.25};  // taken at a time

class ClockOutput : public AudioOutput {
 public:
  ClockOutput(PcmFormat format, uint64_t unheard)
      : bytes_per_second_(std::max(1.0, format.BytesPerSecond())),
        written_(unheard / bytes_per_second_) {}

  // Returns once a piece has been heard at the latest, or at a resume, even while sound taken over
  // from a failed server is still ahead: the playback looks for the server between writes.
  Outcome Write(const uint8_t*, size_t length, const Listener& listener) override {
    std::unique_lock lock(mutex_);
    written_ += Seconds(length / bytes_per_second_);
    Advance();
    return WaitUntilHeard(lock, kBuffer, heard_ + kPiece, listener, resumes_);
  }

  Outcome Drain(const Listener& listener) override {
    std::unique_lock lock(mutex_);
    return WaitUntilHeard(lock, Seconds(0), written_, listener, std::nullopt);
  }

  Outcome WaitUntil(const Listener& listener, const std::function<bool()>& done) override {
    std::unique_lock lock(mutex_);
    for (;;) {
      if (stopped_) return Outcome::kStopped;
      Advance();
      auto told_again = listener(
          static_cast<uint64_t>(std::min(heard_, written_).count() * bytes_per_second_), paused_);
      if (done()) return Outcome::kDone;
      const uint64_t wakes = wakes_;
      if (told_again == Clock::time_point::max())
        changed_.wait(lock, [&] { return wakes_ != wakes || stopped_; });
      else
        changed_.wait_until(lock, told_again, [&] { return wakes_ != wakes || stopped_; });
    }
  }

  size_t BatchBytes() const override {
    return static_cast<size_t>(kPiece.count() * bytes_per_second_);
  }

  void SetPaused(bool paused) override {
    std::lock_guard lock(mutex_);
    Advance();
    if (paused_ && !paused) ++resumes_;
    paused_ = paused;
    changed_.notify_all();
  }

  void Stop() override {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    changed_.notify_all();
  }

  void Wake() override {
    std::lock_guard lock(mutex_);
    ++wakes_;
    changed_.notify_all();
  }

 private:
  // Time heard moves on only while not paused.
  void Advance() {
    auto now = Clock::now();
    if (!paused_) heard_ += now - last_;
    last_ = now;
  }

  // Waits until no more than `ahead` is left to be heard, or `enough` has been heard, or (given the
  // count of resumes so far) the next resume.
  Outcome WaitUntilHeard(std::unique_lock<std::mutex>& lock, Seconds ahead, Seconds enough,
                         const Listener& listener, std::optional<uint64_t> resumes) {
    for (;;) {
      if (stopped_) return Outcome::kStopped;
      if (resumes && resumes_ != *resumes) return Outcome::kDone;
      Advance();
      auto heard = std::min(heard_, written_);
      auto told_again = listener(static_cast<uint64_t>(heard.count() * bytes_per_second_), paused_);
      auto behind = std::min(written_ - ahead, enough) - heard_;
      if (behind <= Seconds(0)) return Outcome::kDone;
      if (paused_) {
        if (told_again == Clock::time_point::max())
          changed_.wait(lock);
        else
          changed_.wait_until(lock, told_again);
      } else {
        changed_.wait_until(
            lock,
            std::min(told_again, last_ + std::chrono::duration_cast<Clock::duration>(behind)));
      }
    }
  }

  const double bytes_per_second_;
  std::mutex mutex_;
  std::condition_variable changed_;
  Seconds written_, heard_{0};
  Clock::time_point last_ = Clock::now();
  bool paused_ = false, stopped_ = false;
  uint64_t resumes_ = 0, wakes_ = 0;
};

}  // namespace

std::unique_ptr<AudioOutput> OpenClockOutput(PcmFormat format, uint64_t unheard) {
  return std::make_unique<ClockOutput>(format, unheard);
}

}  // namespace audio
