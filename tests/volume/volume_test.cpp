// The volume bar and the mute button on the real window, acting on a sound server of the test's
// own: what the server really holds afterwards, read back with pactl.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QScrollBar>
#include <QTest>
#include <regex>
#include <utility>

#include "platform/mixer/sys_volume.h"
#include "platform/toolkit/internal/control_access.h"
#include "tests/support/program_window.h"
#include "tests/support/qt_helpers.h"
#include "tests/support/sound_server.h"
#include "tests/support/temp_folder.h"
#include "ui/main_window.h"

using namespace testing_support;

namespace {

class Volume : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    server = new PrivateSoundServer;
    ASSERT_TRUE(server->Start());
    setenv("PULSE_SERVER", server->Address().c_str(), 1);
    for (const auto& [sink, channels] : kSinks)
      ASSERT_TRUE(server->AddSink(sink, channels)) << sink;
  }
  static void TearDownTestSuite() { delete server; }
  // Every case starts alike, whatever the cases before it did: the server up with every sink at
  // full level and sounding, stereo the default, and the mixer reaching the server.
  void SetUp() override {
    if (!server->Started()) {
      ASSERT_TRUE(server->Start());
    }
    for (const auto& [sink, channels] : kSinks) {
      server->Pactl("set-sink-volume " + sink + " 65536");
      server->Pactl("set-sink-mute " + sink + " 0");
    }
    Use("stereo");
    ASSERT_TRUE(MixerReachesTheServer());
    LoadProgramWindow(program.Path());
    w = &MainWindow();
    bar = static_cast<QScrollBar*>(toolkit::WidgetOf(w->横向滚动条1));
  }
  // The default sink becomes `sink` (on PipeWire its session manager takes a moment).
  void Use(const std::string& sink) {
    server->Pactl("set-default-sink " + sink);
    ASSERT_TRUE(WaitUntil([&] { return server->Pactl("get-default-sink") == sink + "\n"; }))
        << sink;
  }
  // After a server that could not be reached the mixer leaves it alone for a while: waits until
  // a line of its own opens on the server again.
  static bool MixerReachesTheServer() {
    SysVolume probe("probe");
    return WaitUntil([&] { return probe.OpenLine(4) == 1; });
  }
  // Each channel of a sink by its name ("front-left", "aux0", "mono" ...) with its level, as the
  // server holds them.
  std::vector<std::pair<std::string, long>> Channels(const std::string& sink) {
    std::string out = server->Pactl("get-sink-volume " + sink);
    std::vector<std::pair<std::string, long>> channels;
    std::regex level(R"(([a-z0-9-]+):\s+(\d+)\s+/)");
    for (auto it = std::sregex_iterator(out.begin(), out.end(), level);
         it != std::sregex_iterator(); ++it)
      channels.emplace_back((*it)[1], std::stol((*it)[2]));
    return channels;
  }
  std::vector<long> Levels(const std::string& sink) {
    std::vector<long> levels;
    for (const auto& [channel, level] : Channels(sink)) levels.push_back(level);
    return levels;
  }
  static std::string Shown(const std::vector<long>& levels) {
    std::string shown;
    for (long level : levels) shown += std::to_string(level) + " ";
    return shown;
  }
  bool Muted(const std::string& sink) {
    return server->Pactl("get-sink-mute " + sink).find("yes") != std::string::npos;
  }
  // The user moves the bar's thumb to `position`.
  void MoveBar(int position) { bar->setSliderPosition(position); }
  // The same, until the server holds `levels` on `sink`. A server slow to answer (on a loaded
  // machine, PipeWire above all) counts as gone for a moment and the mixer lets a step pass, as it
  // must during a drag; the user then moves the bar again, a step away and back.
  bool MoveBarUntil(int position, const std::string& sink, const std::vector<long>& levels) {
    MoveBar(position);
    return WaitUntil(
        [&] {
          if (Levels(sink) == levels) return true;
          MoveBar(position == 1000 ? 999 : position + 1);
          MoveBar(position);
          return Levels(sink) == levels;
        },
        60000);
  }
  void ClickMute() { QTest::mouseClick(toolkit::WidgetOf(w->按钮_静音), Qt::LeftButton); }

  static inline const std::pair<std::string, int> kSinks[] = {
      {"stereo", 2}, {"mono", 1}, {"quad", 4}, {"surround", 6}};
  static inline PrivateSoundServer* server = nullptr;
  TempFolder program;
  MainWindowControls* w = nullptr;
  QScrollBar* bar = nullptr;
};

}  // namespace

TEST_F(Volume, TheBarSetsTheMasterLevelInverted) {
  EXPECT_EQ(Levels("stereo"), (std::vector<long>{65536, 65536}));  // not touched at start
  struct Case {
    int position;
    long level;
  } cases[] = {{500, 32768}, {999, 65}, {1000, 0}, {1, 65470}, {250, 49152}};
  for (const Case& c : cases)
    EXPECT_TRUE(MoveBarUntil(c.position, "stereo", {c.level, c.level}))
        << c.position << ": " << Levels("stereo")[0];
  EXPECT_FALSE(Muted("stereo"));  // silent at the right end, but not muted
}

TEST_F(Volume, ADragSetsTheLevelAtEveryStep) {
  std::vector<long> seen;
  auto command = w->横向滚动条1.PositionChanged;
  w->横向滚动条1.PositionChanged = [&] {
    command();
    seen.push_back(Levels("stereo")[0]);
  };
  bar->setSliderDown(true);
  for (int p = 100; p <= 1000; p += 150) MoveBar(p);
  bar->setSliderDown(false);
  ASSERT_EQ(seen.size(), 7u);
  EXPECT_TRUE(std::is_sorted(seen.rbegin(), seen.rend()));
  EXPECT_EQ(seen.back(), 0);
}

// However many channels the default sink has, every one takes the bar's level: at the right end
// the output is silent, surround speakers included. Each sink starts at another level.
TEST_F(Volume, EveryChannelOfTheLineTakesTheBarsLevel) {
  for (const auto& [sink, channels] : kSinks) {
    server->Pactl("set-sink-volume " + sink + " 10000");
    Use(sink);
    const std::vector<long> half(channels, 16384), silent(channels, 0);
    EXPECT_TRUE(MoveBarUntil(750, sink, half)) << sink << ": " << Shown(Levels(sink));
    EXPECT_TRUE(MoveBarUntil(1000, sink, silent)) << sink << ": " << Shown(Levels(sink));
    EXPECT_FALSE(Muted(sink)) << sink;
  }
}

// Two unequal levels: every channel takes that of its side, and those of no side (centre, LFE)
// the mean. Where the channels have no sides (PipeWire calls a null sink's aux0, aux1 ...) the
// first takes the left level and the second the right; a line of one channel takes the left.
TEST_F(Volume, UnequalLevelsGoToTheirSides) {
  SysVolume& line = w->系统音量1;
  for (const auto& [sink, channels] : kSinks) {
    Use(sink);
    // A step the mixer lets pass on a slow server is taken again.
    ASSERT_TRUE(WaitUntil([&] { return line.OpenLine(4) == 1 && line.SetVolume(100, 200) == 1; }))
        << sink;
    ASSERT_EQ(Channels(sink).size(), static_cast<size_t>(channels)) << sink;
    for (const auto& [channel, level] : Channels(sink)) {
      const bool left =
          channel.find("left") != std::string::npos || channel == "aux0" || channel == "mono";
      const bool right = channel.find("right") != std::string::npos || channel == "aux1";
      EXPECT_EQ(level, left ? 100 : right ? 200 : 150) << sink << " " << channel;
    }
  }
}

TEST_F(Volume, MuteSwitchesAndKeepsTheLevel) {
  ASSERT_TRUE(MoveBarUntil(500, "stereo", {32768, 32768}));
  ClickMute();
  EXPECT_TRUE(Muted("stereo"));
  EXPECT_EQ(Levels("stereo")[0], 32768);
  MoveBar(800);  // moving the bar while muted changes the level and leaves the mute
  EXPECT_TRUE(Muted("stereo"));
  EXPECT_EQ(Levels("stereo")[0], 13107);
  ClickMute();
  EXPECT_FALSE(Muted("stereo"));
  EXPECT_EQ(w->按钮_静音.Caption(), "静音");  // the caption never changes
  server->Pactl("set-sink-mute stereo 1");    // muted elsewhere: the next press sounds it
  ClickMute();
  EXPECT_FALSE(Muted("stereo"));
}

TEST_F(Volume, TheLineOperationsReportWhatTheyReach) {
  SysVolume& line = w->系统音量1;
  EXPECT_EQ(line.GetMaxVolume(), 0u);  // no line opened yet
  EXPECT_EQ(line.GetMute(), -1);
  EXPECT_EQ(line.SetVolume(1, 1), 0);
  EXPECT_EQ(line.OpenLine(3), 0);  // only 4 names a line
  EXPECT_EQ(line.OpenLine(4), 1);
  EXPECT_EQ(line.GetMaxVolume(), 65536u);
  EXPECT_EQ(line.GetMute(), 0);
  EXPECT_EQ(line.SetMute(1), 1);
  EXPECT_EQ(line.GetMute(), 1);
  EXPECT_EQ(line.CloseLine(1), 1);
  EXPECT_EQ(line.GetMute(), -1);  // the mute control is closed, the volume control is not
  EXPECT_EQ(line.SetVolume(100, 200), 1);
  EXPECT_EQ(Levels("stereo"), (std::vector<long>{100, 200}));
  EXPECT_EQ(line.CloseLine(7), 1);
  EXPECT_EQ(line.SetVolume(1, 1), 0);
}

TEST_F(Volume, AServerThatHangsOrIsGoneNeverFreezesTheWindow) {
  // Each bound is far below what a window that waited on the server would take (a second or
  // more for every call), and far above what a busy machine adds to calls that return at once.
  server->Freeze();
  QElapsedTimer clock;
  clock.start();
  MoveBar(300);
  ClickMute();
  EXPECT_LT(clock.elapsed(), 2000);
  clock.restart();
  for (int p = 310; p < 400; p += 10) MoveBar(p);  // a drag against a hung server
  EXPECT_LT(clock.elapsed(), 2000);
  server->Thaw();
  // Once the mixer reaches the server again, the server is gone: the calls below try it.
  ASSERT_TRUE(MixerReachesTheServer());
  server->Kill();
  SysVolume& line = w->系统音量1;
  clock.restart();
  EXPECT_EQ(line.OpenLine(4), 0);
  EXPECT_EQ(line.GetMute(), -1);
  EXPECT_EQ(line.SetMute(1), 0);
  EXPECT_EQ(line.SetVolume(5, 5), 0);
  MoveBar(10);
  ClickMute();
  EXPECT_LT(clock.elapsed(), 2000);
}
