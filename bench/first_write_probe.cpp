#include "bench/first_write_probe.h"

#include <dlfcn.h>
#include <pulse/stream.h>

#include <atomic>
#include <chrono>

namespace {
std::atomic<int64_t> first_write{-1};
}  // namespace

namespace bench {
void ResetFirstWrite() { first_write = -1; }
int64_t FirstWriteTime() { return first_write; }
}  // namespace bench

// Linked into the benchmark itself, this definition is the one the program's playback calls; it
// passes every write on to libpulse's.
extern "C" int pa_stream_write(pa_stream* stream, const void* data, size_t bytes,
                               pa_free_cb_t free_cb, int64_t offset, pa_seek_mode_t seek) {
  using Write = int (*)(pa_stream*, const void*, size_t, pa_free_cb_t, int64_t, pa_seek_mode_t);
  static const auto next = reinterpret_cast<Write>(dlsym(RTLD_NEXT, "pa_stream_write"));
  int64_t expected = -1;
  int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                    std::chrono::steady_clock::now().time_since_epoch())
                    .count();
  first_write.compare_exchange_strong(expected, now);
  return next(stream, data, bytes, free_cb, offset, seek);
}
