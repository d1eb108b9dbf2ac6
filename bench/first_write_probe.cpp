#include "bench/first_write_probe.h"

#include <dlfcn.h>
#include <pulse/stream.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>

namespace {
std::atomic<int64_t> first_write{-1};
// The streams connected since the reset: a write on the stream that was already playing when the
// benchmark reset the probe is no first write of the playback it started.
std::mutex streams_mutex;
std::set<const pa_stream*> new_streams;

bool IsNew(const pa_stream* stream) {
  std::lock_guard lock(streams_mutex);
  return new_streams.contains(stream);
}
}  // namespace

namespace bench {
void ResetFirstWrite() {
  std::lock_guard lock(streams_mutex);
  new_streams.clear();
  first_write = -1;
}
int64_t FirstWriteTime() { return first_write; }
}  // namespace bench

// Linked into the benchmark itself, these definitions are the ones the program's playback calls;
// each passes the call on to libpulse's own.
// Parameters named as libpulse's header names them.
extern "C" int pa_stream_connect_playback(pa_stream* s, const char* dev, const pa_buffer_attr* attr,
                                          pa_stream_flags_t flags, const pa_cvolume* volume,
                                          pa_stream* sync_stream) {
  using Connect = int (*)(pa_stream*, const char*, const pa_buffer_attr*, pa_stream_flags_t,
                          const pa_cvolume*, pa_stream*);
  static const auto next =
      reinterpret_cast<Connect>(dlsym(RTLD_NEXT, "pa_stream_connect_playback"));
  {
    std::lock_guard lock(streams_mutex);
    new_streams.insert(s);
  }
  return next(s, dev, attr, flags, volume, sync_stream);
}

extern "C" int pa_stream_write(pa_stream* p, const void* data, size_t nbytes, pa_free_cb_t free_cb,
                               int64_t offset, pa_seek_mode_t seek) {
  using Write = int (*)(pa_stream*, const void*, size_t, pa_free_cb_t, int64_t, pa_seek_mode_t);
  static const auto next = reinterpret_cast<Write>(dlsym(RTLD_NEXT, "pa_stream_write"));
  int result = next(p, data, nbytes, free_cb, offset, seek);
  if (IsNew(p)) {
    int64_t expected = -1;
    int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                      std::chrono::steady_clock::now().time_since_epoch())
                      .count();
    first_write.compare_exchange_strong(expected, now);
  }
  return result;
}
