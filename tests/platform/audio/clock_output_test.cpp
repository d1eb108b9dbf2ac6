// The silent clock that stands in for a failed sound server: it plays what the server took but
// never played, and still lets the playback look for the server every quarter second, a resume at
// once, rather than only after all of it.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "platform/audio/internal/audio_output.h"

using namespace audio;
using Clock = AudioOutput::Clock;

namespace {

TEST(ClockOutput, AWriteReturnsAfterAPieceThoughSecondsTakenOverAreStillAhead) {
  const PcmFormat format{44100, 2};
  const auto second = static_cast<size_t>(format.BytesPerSecond());
  std::vector<uint8_t> piece(second);
  auto listener = [](auto, bool) { return Clock::time_point::max(); };
  for (bool paused_first : {false, true}) {
    // Three seconds the failed server took and never played.
    auto output = OpenClockOutput(format, 3 * second);
    if (paused_first) output->SetPaused(true);
    Clock::time_point started = Clock::now();
    std::thread resume([&] {
      if (!paused_first) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      output->SetPaused(false);
    });
    EXPECT_EQ(output->Write(piece.data(), piece.size(), listener), AudioOutput::Outcome::kDone);
    resume.join();
    // A piece of the clock, not the three seconds ahead of it (a busy machine may add a little).
    EXPECT_LT(Clock::now() - started, std::chrono::milliseconds(2500)) << paused_first;
    // And all of it is still heard out before the end.
    started = Clock::now();
    EXPECT_EQ(output->Drain(listener), AudioOutput::Outcome::kDone);
    EXPECT_GT(Clock::now() - started, std::chrono::milliseconds(1500)) << paused_first;
  }
}

}  // namespace
