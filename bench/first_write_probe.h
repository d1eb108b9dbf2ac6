// When a benchmark's playback first handed decoded sound to the sound server: the benchmark's own
// pa_stream_connect_playback and pa_stream_write stand in front of libpulse's, and the first write
// on a stream connected after a reset is noted.
#pragma once

#include <cstdint>

namespace bench {
// Forgets the last first write and the streams there are: the next new stream's first write is
// noted.
void ResetFirstWrite();
// steady_clock time in nanoseconds of the first write since the reset; -1 until there is one.
int64_t FirstWriteTime();
}  // namespace bench
