// A playback stream on the sound server. Pausing corks it; a server that goes away or stops
// taking sound makes Write and Drain report a failure instead of blocking.
//
// The stream holds a few seconds and asks for a second of sound at a time, so that a song costs
// the program one wake-up of each thread per second; pause still silences it at once (the server
// stops taking from a corked stream), and the sound starts as soon as one frame is written.
#include <algorithm>

#include "platform/audio/internal/audio_output.h"
#include "platform/pulse/internal/pulse_connection.h"

namespace audio {
namespace {

using Clock = AudioOutput::Clock;
using pulse::PulseConnection;
using pulse::PulseLock;

constexpr auto kStallLimit = std::chrono::milliseconds(3000);  // an uncorked stream taking nothing
constexpr pa_usec_t kLatency = 3000 * 1000;   // microseconds from a write to its sound, at most
constexpr pa_usec_t kStartAfter = 20 * 1000;  // sound starts once this much is buffered: one frame
constexpr pa_usec_t kRequest = 1000 * 1000;   // the server asks for sound in pieces this long
// The server is asked where the stream is after the first write and after a pause, then at
// these intervals.
constexpr auto kFirstAskAgain = std::chrono::milliseconds(200);
constexpr auto kAskAgain = std::chrono::seconds(10);
// While the server's clock is not known yet (just after a pause), heard sound is looked at again
// this soon.
constexpr auto kUnknownHeardRetry = std::chrono::milliseconds(50);

void StreamChanged(pa_stream*, void*) { PulseConnection::Instance().Signal(); }

// Leaves the server and drops what is buffered: the sound stops here. Lock held.
void CloseStream(pa_stream* stream) {
  pa_stream_set_state_callback(stream, nullptr, nullptr);
  pa_stream_set_write_callback(stream, nullptr, nullptr);
  pa_stream_disconnect(stream);
  pa_stream_unref(stream);
}
void StreamWritable(pa_stream*, size_t, void*) { PulseConnection::Instance().Signal(); }

// A stream the server has not answered for yet cannot be taken back (it has no channel yet): it
// is closed once the answer comes, or let go if the server fails it.
void CloseOnceAnswered(pa_stream* stream, void*) {
  switch (pa_stream_get_state(stream)) {
    case PA_STREAM_READY:
      CloseStream(stream);
      break;
    case PA_STREAM_FAILED:
    case PA_STREAM_TERMINATED:
      pa_stream_set_state_callback(stream, nullptr, nullptr);
      pa_stream_unref(stream);
      break;
    default:
      break;
  }
}
void Drained(pa_stream*, int, void* flag) {
  *static_cast<bool*>(flag) = true;
  PulseConnection::Instance().Signal();
}

// Asks the server where the stream is; in between, the library reckons it from the clock.
void AskWhereHeard(pa_stream* stream) {
  if (pa_operation* op = pa_stream_update_timing_info(stream, nullptr, nullptr))
    pa_operation_unref(op);
}

class PulseOutput : public AudioOutput {
 public:
  explicit PulseOutput(pa_stream* stream) : stream_(stream) {
    const pa_buffer_attr* buffer = pa_stream_get_buffer_attr(stream);
    batch_ = buffer && buffer->minreq > 0 && buffer->minreq != static_cast<uint32_t>(-1)
                 ? buffer->minreq
                 : 0;
    // What the stream takes in the time of its whole buffer: the longest a drain may rightly take.
    if (buffer && buffer->tlength != static_cast<uint32_t>(-1))
      drain_limit_ += std::chrono::microseconds(
          pa_bytes_to_usec(buffer->tlength, pa_stream_get_sample_spec(stream)));
    else
      drain_limit_ += std::chrono::microseconds(kLatency);
  }

  ~PulseOutput() override {
    PulseLock lock;
    CloseStream(stream_);
  }

  Outcome Write(const uint8_t* bytes, size_t length, const Listener& listener) override {
    PulseLock lock;
    Clock::time_point full_since = Clock::time_point::max();
    while (length > 0) {
      if (stopped_) return Outcome::kStopped;
      if (pa_stream_get_state(stream_) != PA_STREAM_READY) return Outcome::kFailed;
      size_t room = pa_stream_writable_size(stream_);
      if (room == static_cast<size_t>(-1)) return Outcome::kFailed;
      // A piece goes in one write once there is room for it: one wake of the server's thread.
      if (room < std::min(length, batch_)) {
        // A paused stream rightly takes nothing: its stall is counted from the resume.
        auto now = Clock::now();
        if (paused_)
          full_since = Clock::time_point::max();
        else if (full_since == Clock::time_point::max())
          full_since = now;
        else if (now - full_since >= kStallLimit)
          return Outcome::kFailed;
        auto until = paused_ ? Clock::time_point::max() : full_since + kStallLimit;
        WaitForChange(std::min(until, Tell(listener)),
                      [&] { return pa_stream_writable_size(stream_) >= std::min(length, batch_); });
        continue;
      }
      size_t n = std::min(room, length);
      if (pa_stream_write(stream_, bytes, n, nullptr, 0, PA_SEEK_RELATIVE) < 0)
        return Outcome::kFailed;
      bytes += n;
      length -= n;
      full_since = Clock::time_point::max();
    }
    // Once the sound has started the library reckons what is heard from its own clock; the
    // server is asked again only now and then, against drift.
    if (Clock::now() >= next_ask_) {
      AskWhereHeard(stream_);
      next_ask_ = Clock::now() + (next_ask_ == Clock::time_point() ? kFirstAskAgain : kAskAgain);
    }
    Tell(listener);
    return Outcome::kDone;
  }

  Outcome Drain(const Listener& listener) override {
    PulseLock lock;
    bool drained = false;
    pa_operation* operation = pa_stream_drain(stream_, Drained, &drained);
    if (!operation) return Outcome::kFailed;
    Outcome outcome = Outcome::kDone;
    Clock::time_point since = Clock::now();
    while (!drained) {
      if (stopped_) {
        outcome = Outcome::kStopped;
        break;
      }
      if (paused_) since = Clock::now();
      if (pa_stream_get_state(stream_) != PA_STREAM_READY || Clock::now() - since >= drain_limit_) {
        outcome = Outcome::kFailed;
        break;
      }
      auto until = paused_ ? Clock::time_point::max() : since + drain_limit_;
      WaitForChange(std::min(until, Tell(listener)), [&] { return drained; });
    }
    // The callback must not outlive `drained`.
    pa_operation_cancel(operation);
    pa_operation_unref(operation);
    return outcome;
  }

  Outcome WaitUntil(const Listener& listener, const std::function<bool()>& done) override {
    PulseLock lock;
    for (;;) {
      if (stopped_) return Outcome::kStopped;
      if (pa_stream_get_state(stream_) != PA_STREAM_READY) return Outcome::kFailed;
      Clock::time_point again = Tell(listener);
      if (done()) return Outcome::kDone;
      WaitForChange(again, [] { return false; });
    }
  }

  size_t BatchBytes() const override { return batch_; }

  void SetPaused(bool paused) override {
    PulseLock lock;
    paused_ = paused;
    if (pa_stream_get_state(stream_) == PA_STREAM_READY) {
      if (pa_operation* op = pa_stream_cork(stream_, paused ? 1 : 0, nullptr, nullptr))
        pa_operation_unref(op);
      AskWhereHeard(stream_);
    }
    ++changes_;
    PulseConnection::Instance().Signal();
  }

  void Wake() override {
    PulseLock lock;
    ++changes_;
    PulseConnection::Instance().Signal();
  }

  // The seconds the server holds stop sounding at once, even while the playback thread is still
  // stuck elsewhere and the stream has not been closed yet.
  void Stop() override {
    PulseLock lock;
    stopped_ = true;
    if (pa_stream_get_state(stream_) == PA_STREAM_READY) {
      if (pa_operation* op = pa_stream_cork(stream_, 1, nullptr, nullptr)) pa_operation_unref(op);
      if (pa_operation* op = pa_stream_flush(stream_, nullptr, nullptr)) pa_operation_unref(op);
    }
    PulseConnection::Instance().Signal();
  }

 private:
  // Lock held. Tells the listener what has been heard; yields when to tell it again.
  Clock::time_point Tell(const Listener& listener) {
    pa_usec_t usec = 0;
    std::optional<uint64_t> heard;
    if (pa_stream_get_time(stream_, &usec) == 0)
      heard = pa_usec_to_bytes(usec, pa_stream_get_sample_spec(stream_));
    Clock::time_point again = listener(heard, paused_);
    if (!heard && !paused_) again = std::min(again, Clock::now() + kUnknownHeardRetry);
    return again;
  }

  // Lock held. Sleeps until `ready` holds, the stream changes state, it is paused, resumed or
  // stopped, or `until`.
  template <typename Ready>
  void WaitForChange(Clock::time_point until, Ready ready) {
    const uint64_t changes = changes_;
    PulseConnection::Instance().WaitUntil(
        [&] {
          return ready() || stopped_ || changes_ != changes ||
                 pa_stream_get_state(stream_) != PA_STREAM_READY;
        },
        until);
  }

  pa_stream* stream_;
  size_t batch_ = 0;
  std::chrono::steady_clock::duration drain_limit_ = kStallLimit;
  // Under the main loop's lock.
  bool paused_ = false, stopped_ = false;
  uint64_t changes_ = 0;
  Clock::time_point next_ask_;  // playback thread only
};

}  // namespace

std::unique_ptr<AudioOutput> OpenServerOutput(PcmFormat format, std::chrono::milliseconds limit) {
  if (format.rate <= 0 || format.channels < 1 || format.channels > 2) return nullptr;
  auto& server = PulseConnection::Instance();
  PulseLock lock;
  pa_context* context = server.Context(limit);
  if (!context) return nullptr;
  pa_sample_spec sample_format{PA_SAMPLE_S16LE, static_cast<uint32_t>(format.rate),
                               static_cast<uint8_t>(format.channels)};
  pa_stream* stream = pa_stream_new(context, "歌曲", &sample_format, nullptr);
  if (!stream) return nullptr;
  pa_stream_set_state_callback(stream, StreamChanged, nullptr);
  pa_stream_set_write_callback(stream, StreamWritable, nullptr);
  pa_buffer_attr buffer{
      static_cast<uint32_t>(-1), static_cast<uint32_t>(pa_usec_to_bytes(kLatency, &sample_format)),
      static_cast<uint32_t>(pa_usec_to_bytes(kStartAfter, &sample_format)),
      static_cast<uint32_t>(pa_usec_to_bytes(kRequest, &sample_format)), static_cast<uint32_t>(-1)};
  auto flags =
      static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_INTERPOLATE_TIMING);
  bool ready = pa_stream_connect_playback(stream, nullptr, &buffer, flags, nullptr, nullptr) == 0 &&
               server.WaitUntil(
                   [stream] { return pa_stream_get_state(stream) != PA_STREAM_CREATING; }, limit) &&
               pa_stream_get_state(stream) == PA_STREAM_READY;
  if (!ready) {
    if (pa_stream_get_state(stream) == PA_STREAM_CREATING) {
      pa_stream_set_write_callback(stream, nullptr, nullptr);
      pa_stream_set_state_callback(stream, CloseOnceAnswered, nullptr);
      // A ready connection that makes no stream in time leads to a server that hangs, or to one
      // that another has replaced at its socket: the next try connects anew.
      if (pa_context_get_state(context) == PA_CONTEXT_READY) server.Forget(context);
    } else {
      CloseStream(stream);
    }
    return nullptr;
  }
  return std::make_unique<PulseOutput>(stream);
}

bool ServerMayAnswer() {
  PulseLock lock;
  return PulseConnection::Instance().MayAnswer();
}

void CloseServerConnection() { PulseConnection::Instance().Close(); }

}  // namespace audio
