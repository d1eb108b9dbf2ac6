// When a benchmark's playback first handed decoded sound to the sound server: the benchmark's own
// pa_stream_write stands in front of libpulse's and notes the time of the first write after a
// reset.
#pragma once

#include <cstdint>

namespace bench {
// Forgets the last first write: the next write to the server is noted.
void ResetFirstWrite();
// steady_clock time in nanoseconds of the first write since the reset; -1 until there is one.
int64_t FirstWriteTime();
}  // namespace bench
