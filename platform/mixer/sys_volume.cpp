#include "platform/mixer/sys_volume.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <chrono>
#include <numeric>
#include <string>

#include "platform/pulse/internal/pulse_connection.h"

namespace {

using pulse::PulseConnection;
using pulse::PulseLock;
using Clock = std::chrono::steady_clock;

// A press on the volume bar or the mute button waits on a server that does not answer for one
// of these at most, then not again for a while: the window answers within a quarter second.
constexpr auto kConnectLimit = std::chrono::milliseconds(200);
constexpr auto kAnswerLimit = std::chrono::milliseconds(200);
// After the server could not be reached, a drag does not wait for it at every step.
constexpr auto kRetryAfter = std::chrono::seconds(2);

Clock::time_point unreachable_since{};  // user-interface thread only
bool unreachable = false;

// The default sink as the server describes it.
struct SinkState {
  bool found = false;
  uint32_t index = 0;
  pa_channel_map channels{};
  pa_cvolume volume{};
  bool muted = false;
};

// Held for the command: a playback may let the connection go while a command waits on it.
pulse::HeldContext Server() {
  if (unreachable && Clock::now() - unreachable_since < kRetryAfter) return nullptr;
  pa_context* context = PulseConnection::Instance().Context(kConnectLimit);
  unreachable = context == nullptr;
  if (unreachable) unreachable_since = Clock::now();
  return pulse::HeldContext(context ? pa_context_ref(context) : nullptr);
}

// Runs an operation and waits, bounded, until it is done; false if it never finished. A server
// that does not answer in time counts as gone for a while, so that a drag does not wait on it.
bool Finish(pa_operation* operation) {
  if (!operation) return false;
  bool done = PulseConnection::Instance().WaitUntil(
      [operation] { return pa_operation_get_state(operation) != PA_OPERATION_RUNNING; },
      kAnswerLimit);
  if (!done) {
    pa_operation_cancel(operation);
    unreachable = true;
    unreachable_since = Clock::now();
  }
  pa_operation_unref(operation);
  return done;
}

void GotSink(pa_context*, const pa_sink_info* info, int eol, void* userdata) {
  auto* sink = static_cast<SinkState*>(userdata);
  if (eol == 0 && info) {
    sink->found = true;
    sink->index = info->index;
    sink->channels = info->channel_map;
    sink->volume = info->volume;
    sink->muted = info->mute != 0;
  }
  PulseConnection::Instance().Signal();
}

void GotServer(pa_context*, const pa_server_info* info, void* userdata) {
  if (info && info->default_sink_name)
    *static_cast<std::string*>(userdata) = info->default_sink_name;
  PulseConnection::Instance().Signal();
}

void Succeeded(pa_context*, int success, void* userdata) {
  *static_cast<bool*>(userdata) = success != 0;
  PulseConnection::Instance().Signal();
}

SinkState DefaultSink(pa_context* context) {
  std::string name;
  SinkState sink;
  if (Finish(pa_context_get_server_info(context, GotServer, &name)) && !name.empty())
    Finish(pa_context_get_sink_info_by_name(context, name.c_str(), GotSink, &sink));
  return sink;
}

SinkState SinkByIndex(pa_context* context, uint32_t index) {
  SinkState sink;
  Finish(pa_context_get_sink_info_by_index(context, index, GotSink, &sink));
  return sink;
}

// The sink's volume for two levels. Where its channels have sides, each takes the level of its
// side, as PulseAudio spreads a stereo volume: left, rear-left and the like `left`, the right ones
// `right`, the centre and LFE the mean of the two. Where they have none (one channel, or the aux
// channels of PipeWire's null sinks), the first takes `left` and the second `right`, any further
// one the mean. Two equal levels thus reach every channel.
pa_cvolume Spread(const SinkState& sink, pa_volume_t left, pa_volume_t right) {
  pa_cvolume volume;
  pa_cvolume_set(&volume, 2, left);
  volume.values[1] = right;
  const pa_channel_map& map = sink.channels;
  if (pa_channel_map_valid(&map) && map.channels == sink.volume.channels &&
      pa_channel_map_can_balance(&map)) {
    pa_channel_map stereo;
    pa_channel_map_init_stereo(&stereo);
    if (pa_cvolume_remap(&volume, &stereo, &map)) return volume;
  }
  pa_cvolume_set(&volume, sink.volume.channels, std::midpoint(left, right));
  volume.values[0] = left;
  if (volume.channels > 1) volume.values[1] = right;
  return volume;
}

}  // namespace

int SysVolume::OpenLine(int selector) {
  CloseLine(kBothControls);
  if (selector != kMasterLine) return kNothing;
  PulseLock lock;
  pulse::HeldContext held = Server();
  pa_context* context = held.get();
  if (!context) return kNothing;
  SinkState sink = DefaultSink(context);
  if (!sink.found) return kNothing;
  sink_ = sink.index;
  volume_open_ = mute_open_ = true;
  max_volume_ = PA_VOLUME_NORM;
  return kBoth;
}

int SysVolume::CloseLine(int which) {
  if (which != kMuteControl) volume_open_ = false;
  if (which != kVolumeControl) mute_open_ = false;
  return 1;
}

int SysVolume::GetMute() {
  if (!mute_open_) return kMuteUnknown;
  PulseLock lock;
  pulse::HeldContext held = Server();
  pa_context* context = held.get();
  if (!context) return kMuteUnknown;
  SinkState sink = SinkByIndex(context, sink_);
  return sink.found ? (sink.muted ? kMuted : kSounding) : kMuteUnknown;
}

int SysVolume::SetMute(int value) {
  if (!mute_open_) return 0;
  PulseLock lock;
  pulse::HeldContext held = Server();
  pa_context* context = held.get();
  bool success = false;
  return context &&
                 Finish(pa_context_set_sink_mute_by_index(context, sink_, value ? 1 : 0, Succeeded,
                                                          &success)) &&
                 success
             ? 1
             : 0;
}

int SysVolume::SetVolume(uint32_t left, uint32_t right) {
  if (!volume_open_) return 0;
  PulseLock lock;
  pulse::HeldContext held = Server();
  pa_context* context = held.get();
  if (!context) return 0;
  SinkState sink = SinkByIndex(context, sink_);
  if (!sink.found || sink.volume.channels == 0) return 0;
  pa_cvolume volume = Spread(sink, std::min<uint32_t>(left, PA_VOLUME_MAX),
                             std::min<uint32_t>(right, PA_VOLUME_MAX));
  bool success = false;
  return Finish(
             pa_context_set_sink_volume_by_index(context, sink_, &volume, Succeeded, &success)) &&
                 success
             ? 1
             : 0;
}
