// Listens at a sink's monitor (e.g. e2e_out.monitor) and prints, for every onset, when it was
// heard. An onset is the first loud sample (|sample| > LEVEL on either channel) after at least
// QUIET_FRAMES quiet frames. One line each, flushed at once:
//     TIME_MS FRAME QUIET_FRAMES
// TIME_MS: CLOCK_MONOTONIC, the estimated moment the sink rendered that sample; FRAME: the sample's
// index in this one continuous recording (44.1 kHz, so gaps are exact sample counts); QUIET_FRAMES:
// the length of the quiet run that ended there. A line "ready" comes first, once sound arrives. And
// once sound has stopped for 100 ms, a line
//     end TIME_MS FRAME
// gives the first quiet sample after it (TIME_MS estimated the same way).
//
// How exact TIME_MS is: the monitor is recorded in small fragments (FRAGMENT_MS, with
// PA_STREAM_ADJUST_LATENCY, so the server sends each one as soon as the sink has rendered it; the
// null sink then also renders only that far ahead). Each fragment is stamped when it arrives here,
// and the samples in it are placed back from that moment at the sample rate (the last one at the
// arrival). So the estimate is late by the server's delivery and our wake-up (typically well
// under a millisecond on an idle machine) and early by at most the sink's render-ahead (a
// fragment or so, a few ms). --calibrate measures the sum of these against a click whose write
// time is known: this tool writes it itself, through a stream of its own with a small buffer that
// had run empty, so that the click is the next thing the sink mixes. On the headless bench
// (PulseAudio 16 null sink, 3 ms fragments) it reads about -1 ms, from -2.6 to +3 ms with a load
// of 2 on two cores: the estimate is about a millisecond early (the null sink renders a little
// ahead of its own clock), and a sound's figure is good to a couple of milliseconds. Players that
// write into an empty stream agree: mpg123's first loud write (first_sound_probe) is "heard"
// 0.3 to 0.5 ms before it was written. On PipeWire (TAZMEL_E2E_SOUND=pipewire) it reads about
// +6 ms (3.6 to 9.2): there the sink's graph runs in larger steps.
//
// Usage: monitor_clock SOURCE LEVEL QUIET_FRAMES [FRAGMENT_MS]
//        monitor_clock --calibrate SOURCE SINK CLICKS [FRAGMENT_MS]
//           plays CLICKS clicks into SINK, half a second apart, and prints for each "written heard
//           delay" in ms, then "calibration: median DELAY_MS min MIN max MAX of N"; exit code 1 if
//           a click was not heard.
#include <pulse/pulseaudio.h>
#include <pulse/simple.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kRate = 44100;
constexpr int kChannels = 2;

double NowMs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

struct Listener {
  int level = 1000;
  long quiet_needed = 4410;
  long long frame = 0;    // frames recorded so far
  long long quiet = 0;    // quiet frames just before `frame`
  bool sounding = false;  // loud since the last "end"
  std::atomic<bool> ready{false};
  // For --calibrate: onsets are kept as well as printed.
  std::mutex mutex;
  std::vector<double> onsets;
  bool keep = false;
  bool print = true;
  pa_mainloop* loop = nullptr;
};

void Take(Listener& l, const int16_t* samples, size_t frames, double arrived) {
  for (size_t i = 0; i < frames; ++i, ++l.frame) {
    bool loud = false;
    for (int c = 0; c < kChannels; ++c)
      loud = loud || std::abs(samples[i * kChannels + c]) > l.level;
    double at = arrived - static_cast<double>(frames - 1 - i) * 1000.0 / kRate;
    if (!loud) {
      if (++l.quiet == kRate / 10 && l.sounding) {
        l.sounding = false;
        if (l.print) {
          std::printf("end %.3f %lld\n", at - 100.0, l.frame + 1 - l.quiet);
          std::fflush(stdout);
        }
      }
      continue;
    }
    l.sounding = true;
    if (l.quiet >= l.quiet_needed) {
      if (l.print) {
        std::printf("%.3f %lld %lld\n", at, l.frame, l.quiet);
        std::fflush(stdout);
      }
      if (l.keep) {
        std::lock_guard<std::mutex> lock(l.mutex);
        l.onsets.push_back(at);
      }
    }
    l.quiet = 0;
  }
}

void OnRead(pa_stream* stream, size_t, void* data) {
  Listener& l = *static_cast<Listener*>(data);
  double arrived = NowMs();
  // All that is readable arrived by now; what was queued before is placed before it.
  std::vector<int16_t> block;
  while (pa_stream_readable_size(stream) > 0) {
    const void* bytes = nullptr;
    size_t length = 0;
    if (pa_stream_peek(stream, &bytes, &length) < 0) break;
    if (length == 0) break;
    if (bytes) {
      auto begin = static_cast<const int16_t*>(bytes);
      block.insert(block.end(), begin, begin + length / sizeof(int16_t));
    } else {
      block.insert(block.end(), length / sizeof(int16_t), 0);  // a hole: silence
    }
    pa_stream_drop(stream);
  }
  if (block.empty()) return;
  if (!l.ready) {
    l.ready = true;
    const pa_buffer_attr* attr = pa_stream_get_buffer_attr(stream);
    if (l.print) {
      std::printf("ready\n");
      std::fflush(stdout);
    }
    if (attr)
      std::fprintf(stderr, "monitor_clock: fragments of %.2f ms\n",
                   pa_bytes_to_usec(attr->fragsize, pa_stream_get_sample_spec(stream)) / 1e3);
  }
  Take(l, block.data(), block.size() / kChannels, arrived);
}

void OnOverflow(pa_stream*, void*) {
  std::fprintf(stderr, "monitor_clock: overflow, the recording has a hole\n");
}

struct Recorder {
  std::string source;
  double fragment_ms = 3;
  Listener* listener = nullptr;
  pa_stream* stream = nullptr;
};

void OnContext(pa_context* context, void* data) {
  Recorder& r = *static_cast<Recorder*>(data);
  switch (pa_context_get_state(context)) {
    case PA_CONTEXT_READY: {
      pa_sample_spec sample_format{PA_SAMPLE_S16LE, kRate, kChannels};
      r.stream = pa_stream_new(context, "monitor_clock", &sample_format, nullptr);
      pa_stream_set_read_callback(r.stream, OnRead, r.listener);
      pa_stream_set_overflow_callback(r.stream, OnOverflow, nullptr);
      pa_buffer_attr attr;
      attr.maxlength = static_cast<uint32_t>(-1);
      attr.fragsize = static_cast<uint32_t>(
          pa_usec_to_bytes(static_cast<pa_usec_t>(r.fragment_ms * 1000), &sample_format));
      attr.tlength = attr.prebuf = attr.minreq = static_cast<uint32_t>(-1);
      if (pa_stream_connect_record(r.stream, r.source.c_str(), &attr, PA_STREAM_ADJUST_LATENCY) <
          0) {
        std::fprintf(stderr, "monitor_clock: cannot record %s: %s\n", r.source.c_str(),
                     pa_strerror(pa_context_errno(context)));
        pa_mainloop_quit(r.listener->loop, 1);
      }
      break;
    }
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED:
      std::fprintf(stderr, "monitor_clock: no sound server: %s\n",
                   pa_strerror(pa_context_errno(context)));
      pa_mainloop_quit(static_cast<Recorder*>(data)->listener->loop, 1);
      break;
    default:
      break;
  }
}

// Ended by a signal: every line is already out.
void OnSignal(int) { _exit(0); }

// Runs the recording until the loop is quit (or the process ends).
int Record(Recorder& recorder) {
  pa_mainloop* loop = pa_mainloop_new();
  recorder.listener->loop = loop;
  pa_context* context = pa_context_new(pa_mainloop_get_api(loop), "monitor_clock");
  pa_context_set_state_callback(context, OnContext, &recorder);
  if (pa_context_connect(context, nullptr, PA_CONTEXT_NOFLAGS, nullptr) < 0) {
    std::fprintf(stderr, "monitor_clock: no sound server\n");
    return 1;
  }
  int result = 0;
  pa_mainloop_run(loop, &result);
  pa_context_disconnect(context);
  pa_context_unref(context);
  pa_mainloop_free(loop);
  return result;
}

// Clicks of 20 ms at half scale, the first sample already loud, through a stream whose buffer runs
// empty between clicks: each click waits for nothing queued before it.
int Calibrate(const std::string& sink, int clicks, Listener& listener) {
  pa_sample_spec sample_format{PA_SAMPLE_S16LE, kRate, kChannels};
  std::vector<int16_t> click(kRate / 50 * kChannels);
  for (size_t i = 0; i < click.size() / kChannels; ++i)
    for (int c = 0; c < kChannels; ++c) click[i * kChannels + c] = (i / 50) % 2 ? -16000 : 16000;
  pa_buffer_attr attr;
  attr.maxlength = static_cast<uint32_t>(-1);
  attr.tlength = static_cast<uint32_t>(click.size() * sizeof(int16_t));
  attr.prebuf = attr.tlength;  // starts as soon as the click is there, and stops again after it
  attr.minreq = static_cast<uint32_t>(-1);
  attr.fragsize = static_cast<uint32_t>(-1);
  int error = 0;
  pa_simple* out = pa_simple_new(nullptr, "monitor_clock calibration", PA_STREAM_PLAYBACK,
                                 sink.c_str(), "click", &sample_format, nullptr, &attr, &error);
  if (!out) {
    std::fprintf(stderr, "monitor_clock: cannot play into %s: %s\n", sink.c_str(),
                 pa_strerror(error));
    return 1;
  }
  while (!listener.ready) usleep(10000);
  usleep(500000);
  std::vector<double> delays;
  int missed = 0;
  for (int n = 0; n < clicks; ++n) {
    {
      std::lock_guard<std::mutex> lock(listener.mutex);
      listener.onsets.clear();
    }
    double written = NowMs();
    if (pa_simple_write(out, click.data(), click.size() * sizeof(int16_t), &error) < 0) {
      std::fprintf(stderr, "monitor_clock: write failed: %s\n", pa_strerror(error));
      break;
    }
    usleep(500000);
    double heard = -1;
    {
      std::lock_guard<std::mutex> lock(listener.mutex);
      for (double t : listener.onsets)
        if (heard < 0 || t < heard) heard = t;
    }
    if (heard < 0) {
      ++missed;
      std::printf("%.3f never\n", written);
    } else {
      delays.push_back(heard - written);
      std::printf("%.3f %.3f %.2f\n", written, heard, heard - written);
    }
    std::fflush(stdout);
  }
  pa_simple_free(out);
  if (delays.empty()) {
    std::printf("calibration: no click heard\n");
    return 1;
  }
  std::sort(delays.begin(), delays.end());
  std::printf("calibration: median %.2f min %.2f max %.2f of %zu\n", delays[delays.size() / 2],
              delays.front(), delays.back(), delays.size());
  std::fflush(stdout);
  return missed ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  signal(SIGTERM, OnSignal);
  signal(SIGINT, OnSignal);
  Listener listener;
  Recorder recorder;
  recorder.listener = &listener;
  if (argc >= 5 && std::strcmp(argv[1], "--calibrate") == 0) {
    recorder.source = argv[2];
    if (argc >= 6) recorder.fragment_ms = std::atof(argv[5]);
    listener.print = false;
    listener.keep = true;
    listener.quiet_needed = kRate / 10;
    std::thread recording([&] { Record(recorder); });
    recording.detach();
    int result = Calibrate(argv[3], std::atoi(argv[4]), listener);
    std::_Exit(result);
  }
  if (argc < 4) {
    std::fprintf(stderr,
                 "usage: %s SOURCE LEVEL QUIET_FRAMES [FRAGMENT_MS]\n"
                 "       %s --calibrate SOURCE SINK CLICKS [FRAGMENT_MS]\n",
                 argv[0], argv[0]);
    return 2;
  }
  recorder.source = argv[1];
  listener.level = std::atoi(argv[2]);
  listener.quiet_needed = std::atol(argv[3]);
  if (argc >= 5) recorder.fragment_ms = std::atof(argv[4]);
  return Record(recorder);
}
