// Progress reports wait for their sound: each is sent once the output has played its frame, or
// is about to within the lead, in the order they came, and a wait is only asked for while the
// sound moves.
#include "platform/audio/internal/heard_reports.h"

#include <gtest/gtest.h>

#include <vector>

using audio::HeardReports;
using Clock = HeardReports::Clock;

namespace {

constexpr double kBytesPerSecond = 1000;  // one byte a millisecond

struct Fixture {
  std::vector<int> sent;
  HeardReports reports{[this](int value) { sent.push_back(value); }};
  Fixture() {
    reports.Add(0, 0);
    reports.Add(1000, 1);
    reports.Add(2000, 2);
  }
};

TEST(HeardReports, EachIsSentWhenItsSoundIsReachedAndTheNextWakeIsWhenTheNextOneIs) {
  struct Case {
    const char* name;
    std::optional<uint64_t> heard;
    uint64_t lead;
    bool paused;
    std::vector<int> sent;
    // Milliseconds from now to the wake asked for; -1: no wake.
    int wake_ms;
  } cases[] = {
      {"nothing heard yet: the first at once", 0, 0, false, {0}, 1000},
      {"just short of the next", 999, 0, false, {0}, 1},
      {"exactly at the next", 1000, 0, false, {0, 1}, 1000},
      {"past all", 5000, 0, false, {0, 1, 2}, -1},
      {"within the lead", 1200, 800, false, {0, 1, 2}, -1},
      {"the lead falls short", 1000, 500, false, {0, 1}, 1000},
      {"paused: sent as heard, then no wake", 1500, 0, true, {0, 1}, -1},
      {"the output cannot tell yet: nothing sent, no wake", std::nullopt, 0, false, {}, -1},
  };
  for (const Case& c : cases) {
    Fixture f;
    Clock::time_point before = Clock::now();
    Clock::time_point wake = f.reports.SendHeard(c.heard, c.lead, c.paused, kBytesPerSecond);
    EXPECT_EQ(f.sent, c.sent) << c.name;
    if (c.wake_ms < 0) {
      EXPECT_EQ(wake, Clock::time_point::max()) << c.name;
    } else {
      // Never before the report is due; a busy machine may make the call itself late.
      EXPECT_GE(wake, before + std::chrono::milliseconds(c.wake_ms)) << c.name;
      EXPECT_LT(wake, Clock::now() + std::chrono::milliseconds(c.wake_ms + 100)) << c.name;
    }
  }
}

TEST(HeardReports, AllGoAtTheEndAndACarriedRestCountsFromItsNewStart) {
  Fixture ended;
  ended.reports.SendAll();
  EXPECT_EQ(ended.sent, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(ended.reports.SendHeard(0, 0, false, kBytesPerSecond), Clock::time_point::max());

  // 1500 bytes were heard before the server failed; the rest plays on the clock from 0.
  Fixture carried;
  carried.reports.SendHeard(1500, 0, false, kBytesPerSecond);
  carried.reports.Carry(1500);
  carried.reports.SendHeard(499, 0, false, kBytesPerSecond);
  EXPECT_EQ(carried.sent, (std::vector<int>{0, 1}));
  carried.reports.SendHeard(500, 0, false, kBytesPerSecond);
  EXPECT_EQ(carried.sent, (std::vector<int>{0, 1, 2}));
}

}  // namespace
