// Records what the headless bench's null sink plays, from its monitor, with parec: 16-bit mono
// samples at 44100 Hz. Only the bench's own sound server is ever recorded.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace testing_support {

constexpr int kRecordRate = 44100;
// The number of samples recorded in `ms`.
constexpr size_t SamplesIn(int ms) { return static_cast<size_t>(ms) * kRecordRate / 1000; }

class SinkRecorder {
 public:
  // Starts recording at once; false from Started() outside the bench.
  SinkRecorder();
  ~SinkRecorder();
  bool Started() const { return pid_ > 0; }
  // Stops and yields everything recorded.
  std::vector<int16_t> Stop();
  // What has been recorded so far, recording on.
  std::vector<int16_t> SoFar() const;
  // Waits (generously) until the recording holds `ms` of sound after its first sound; false if
  // that never came.
  bool WaitForSound(int ms) const;
  // Stops once the recording holds `ms` of sound after its first sound, as WaitForSound waits;
  // yields everything recorded, or nothing when that sound never came.
  std::vector<int16_t> StopAfterSound(int ms);

 private:
  pid_t pid_ = -1;
  std::string file_;
};

// The dominant frequency of samples[from, to) in Hz, by counting rising zero crossings.
double Frequency(const std::vector<int16_t>& samples, size_t from, size_t to);
// The dominant frequency from `from_ms` to `to_ms` after the first sound of `samples` (as
// FirstSound finds it) in Hz; 0 when there is no sound.
double FrequencyAfterSound(const std::vector<int16_t>& samples, int from_ms, int to_ms);
// Root mean square of samples[from, to).
double Loudness(const std::vector<int16_t>& samples, size_t from, size_t to);
// Index of the first sample louder than `level`, or samples.size().
size_t FirstSound(const std::vector<int16_t>& samples, int level = 2000);

}  // namespace testing_support
