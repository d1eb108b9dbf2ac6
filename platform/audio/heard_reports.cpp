#include "platform/audio/internal/heard_reports.h"

namespace audio {

HeardReports::Clock::time_point HeardReports::SendHeard(std::optional<uint64_t> heard,
                                                        uint64_t lead, bool paused,
                                                        double bytes_per_second) {
  if (heard) {
    while (!held_.empty() && held_.front().at <= *heard + lead) {
      int value = held_.front().value;
      held_.pop_front();
      send_(value);
    }
  }
  // An output that cannot tell yet what it has played asks again by itself.
  if (held_.empty() || paused || !heard || bytes_per_second <= 0) return Clock::time_point::max();
  // Rounded up, so that the wake finds the report due rather than a few bytes short of it.
  auto ahead = std::chrono::duration<double>((held_.front().at - *heard) / bytes_per_second);
  return Clock::now() + std::chrono::ceil<Clock::duration>(ahead) + std::chrono::microseconds(500);
}

void HeardReports::SendAll() {
  while (!held_.empty()) {
    int value = held_.front().value;
    held_.pop_front();
    send_(value);
  }
}

void HeardReports::Carry(uint64_t bytes) {
  for (Held& held : held_) held.at = held.at > bytes ? held.at - bytes : 0;
}

}  // namespace audio
