#include "platform/audio/internal/heard_reports.h"

namespace audio {

void HeardReports::SendFront() {
  Held held = held_.front();
  held_.pop_front();
  send_(held.value, held.song);
}

HeardReports::Clock::time_point HeardReports::SendHeard(std::optional<uint64_t> heard,
                                                        uint64_t lead, bool paused,
                                                        double bytes_per_second) {
  if (heard) {
    while (!held_.empty() && Sendable(held_.front()) &&
           held_.front().at <= *heard + (held_.front().exact ? 0 : lead))
      SendFront();
  }
  // An output that cannot tell yet what it has played asks again by itself; a song that waits to
  // be released is woken for.
  if (held_.empty() || !Sendable(held_.front()) || paused || !heard || bytes_per_second <= 0)
    return Clock::time_point::max();
  uint64_t at = held_.front().at;
  // Rounded up, so that the wake finds the report due rather than a few bytes short of it.
  auto ahead = std::chrono::duration<double>((at - *heard) / bytes_per_second);
  return Clock::now() + std::chrono::ceil<Clock::duration>(ahead) + std::chrono::microseconds(500);
}

void HeardReports::SendAll() {
  while (!held_.empty() && Sendable(held_.front())) SendFront();
  for (Held& held : held_) held.at = 0;
}

void HeardReports::Carry(uint64_t bytes) {
  for (Held& held : held_) held.at = held.at > bytes ? held.at - bytes : 0;
}

}  // namespace audio
