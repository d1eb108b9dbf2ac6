/*
 * Records the bench's null sink and analyses the samples. parec runs as a child process and writes
 * raw little-endian 16-bit mono samples into a per-process file under /tmp. The constructor waits
 * until that file has bytes, and SoFar rereads the whole file on each call while recording goes
 * on. Stop ends parec with SIGINT, then reads and deletes the file. FirstSound finds where sound
 * begins, and Frequency, FrequencyAfterSound and Loudness measure a span of samples.
 */
#include "tests/support/recorder.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "tests/support/qt_helpers.h"

namespace testing_support {

SinkRecorder::SinkRecorder() {
  const char* sink = std::getenv("TAZMEL_BENCH_SINK");
  // Outside the bench pid_ stays -1, so Started() is false and Stop yields nothing.
  if (!sink) return;
  file_ = "/tmp/tazmel-record-" + std::to_string(getpid()) + ".raw";
  std::string device = std::string("--device=") + sink + ".monitor";
  pid_ = fork();
  if (pid_ == 0) {
    int out = open(file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // In the child, parec's standard output goes to the file. Exit code 126 marks an open or
    // redirect failure, 127 an exec failure.
    if (out < 0 || dup2(out, STDOUT_FILENO) < 0) _exit(126);
    execlp("parec", "parec", device.c_str(), "--format=s16le", "--rate=44100", "--channels=1",
           "--raw", "--latency-msec=10", static_cast<char*>(nullptr));
    _exit(127);
  }
  // The sound must not start before parec records: the idle null sink's monitor gives silence
  // at once, so the first bytes in the file say that parec is connected.
  struct stat file {};
  // At most 600 polls of 50 ms, about 30 seconds. If parec exits meanwhile, pid_ becomes -1 so
  // nothing later signals or waits on it.
  for (int i = 0; i < 600; ++i) {
    if (stat(file_.c_str(), &file) == 0 && file.st_size > 0) break;
    if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
      pid_ = -1;
      break;
    }
    usleep(50 * 1000);
  }
}

SinkRecorder::~SinkRecorder() {
  if (pid_ > 0) Stop();
}

std::vector<int16_t> SinkRecorder::Stop() {
  if (pid_ <= 0) return {};
  // SIGINT ends parec as Ctrl-C would, and waitpid waits for it to exit before the file is read.
  kill(pid_, SIGINT);
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
  std::vector<int16_t> samples = SoFar();
  std::remove(file_.c_str());
  return samples;
}

std::vector<int16_t> SinkRecorder::SoFar() const {
  std::vector<int16_t> samples;
  std::ifstream in(file_, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // An odd trailing byte is dropped; each pair is the low byte then the high byte, as s16le gives
  // them.
  samples.resize(bytes.size() / 2);
  for (size_t i = 0; i < samples.size(); ++i)
    samples[i] = static_cast<int16_t>(static_cast<uint8_t>(bytes[2 * i]) |
                                      static_cast<uint8_t>(bytes[2 * i + 1]) << 8);
  return samples;
}

bool SinkRecorder::WaitForSound(int ms) const {
  return WaitUntil([&] {
    std::vector<int16_t> sound = SoFar();
    // True once more than SamplesIn(ms) samples follow the first loud sample. With no sound,
    // FirstSound yields size() and the test stays false. Example: ms=500 needs over 22050 samples
    // after the onset, within WaitUntil's default 60 seconds.
    return FirstSound(sound) + SamplesIn(ms) < sound.size();
  });
}

double Frequency(const std::vector<int16_t>& samples, size_t from, size_t to) {
  to = std::min(to, samples.size());
  int crossings = 0;
  size_t first = 0, last = 0;
  // A rising crossing is a negative sample followed by a non-negative one. Only the first and last
  // crossings set the time span, so partial periods at the ends do not skew the result.
  for (size_t i = from + 1; i < to; ++i) {
    if (samples[i - 1] < 0 && samples[i] >= 0) {
      if (crossings == 0) first = i;
      last = i;
      ++crossings;
    }
  }
  if (crossings < 2) return 0;
  // crossings-1 whole periods span last-first samples. Example: 5 crossings over 400 samples give
  // 4*44100/400 = 441 Hz.
  return (crossings - 1) * static_cast<double>(kRecordRate) / static_cast<double>(last - first);
}

std::vector<int16_t> SinkRecorder::StopAfterSound(int ms) {
  bool heard = WaitForSound(ms);
  std::vector<int16_t> samples = Stop();
  // Stop runs in both cases, so parec never outlives this call.
  return heard ? samples : std::vector<int16_t>{};
}

double FrequencyAfterSound(const std::vector<int16_t>& samples, int from_ms, int to_ms) {
  size_t onset = FirstSound(samples);
  // No sample is above the level, so there is nothing to measure.
  if (onset == samples.size()) return 0;
  return Frequency(samples, onset + SamplesIn(from_ms), onset + SamplesIn(to_ms));
}

double Loudness(const std::vector<int16_t>& samples, size_t from, size_t to) {
  to = std::min(to, samples.size());
  // Also covers an empty span, or one that starts past the end of the samples.
  if (to <= from) return 0;
  double sum = 0;
  for (size_t i = from; i < to; ++i) sum += static_cast<double>(samples[i]) * samples[i];
  return std::sqrt(sum / static_cast<double>(to - from));
}

size_t FirstSound(const std::vector<int16_t>& samples, int level) {
  for (size_t i = 0; i < samples.size(); ++i)
    if (std::abs(samples[i]) > level) return i;
  return samples.size();
}

}  // namespace testing_support
