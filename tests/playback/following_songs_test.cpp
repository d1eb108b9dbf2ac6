// Songs that follow one another by the play mode's end of song, on the real window with the real
// playback service and the bench's sound server: not a sample of silence between them, the same
// events as a play that starts anew (each song's reports from 0, its 100 once, the mode's action
// then), and a change of mind in a song's last second obeyed.
#include <gtest/gtest.h>

#include <QTest>
#include <QThread>
#include <algorithm>
#include <cmath>

#include "platform/audio/internal/playback_status.h"
#include "platform/audio/playback_service.h"
#include "platform/toolkit/internal/control_access.h"
#include "tests/support/program_window.h"
#include "tests/support/qt_helpers.h"
#include "tests/support/recorder.h"
#include "tests/support/songs.h"
#include "tests/support/temp_folder.h"
#include "ui/main_window.h"

using namespace testing_support;

namespace {

constexpr double kSongSeconds = 2.0;
// 440 Hz has a whole number of periods in a song: two songs of it, one after the other, are one
// unbroken tone, each encoded with the encoder's delay and padding in its Info header.
constexpr double kToneHz = 440, kOtherHz = 660, kThirdHz = 990;
// Where a change of mind comes: into a song's last second (microseconds).
constexpr int64_t kLastSecondFrom = 1'200'000;

// A run of at least this many samples this quiet is a gap: within the tone no two samples in a
// row are (it moves by about 750 a sample as it crosses zero).
constexpr int kQuiet = 200;

// The longest run of quiet samples between the first and the last loud one: 1 where a tone
// crosses zero, more where sound is missing.
size_t LongestGap(const std::vector<int16_t>& samples) {
  size_t first = FirstSound(samples), last = samples.size();
  while (last > first && std::abs(samples[last - 1]) <= kQuiet) --last;
  size_t longest = 0, run = 0;
  for (size_t i = first; i < last; ++i) {
    run = std::abs(samples[i]) <= kQuiet ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  return longest;
}

// The tones heard, in order, each with how long it sounded (ms): windows of 20 ms, each taken by
// its frequency, neighbours of one tone joined. Quiet windows are left out.
std::vector<std::pair<int, int>> Tones(const std::vector<int16_t>& samples) {
  std::vector<std::pair<int, int>> tones;
  const size_t window = SamplesIn(20);
  for (size_t at = FirstSound(samples); at + window <= samples.size(); at += window) {
    if (Loudness(samples, at, at + window) < 1000) continue;
    int hz = static_cast<int>(std::lround(Frequency(samples, at, at + window) / 10) * 10);
    if (!tones.empty() && std::abs(tones.back().first - hz) <= 40)
      tones.back().second += 20;
    else
      tones.emplace_back(hz, 20);
  }
  return tones;
}

class FollowingSongs : public testing::Test {
 public:  // the cases act on the fixture
  void SetUp() override {
    MakeSong(music / "01 甲.mp3", Tone(kSongSeconds, kToneHz));
    MakeSong(music / "02 乙.mp3", Tone(kSongSeconds, kToneHz));
    Load();
  }
  // Loads the window with the music folder stored, as start-up does.
  void Load() {
    program.Write("目录.ini", "[配置]\r\n路径=" + music.Path() + "\r\n");
    LoadProgramWindow(program.Path());
    w = &MainWindow();
    // Every report the program's handler gets, and what the window shows after it.
    w->标签1.Feedback = [this, handler = w->标签1.Feedback](int value, int extra) {
      if (value == 100) QThread::msleep(end_handled_after_ms);
      handler(value, extra);
      events.push_back({value, w->列表框1.CurrentSelection(), w->透明标签_歌曲名.Caption()});
    };
  }
  void TearDown() override { PlayFile("", w->标签1); }

  void Select(int row) { ClickRow(w->列表框1, row); }
  void Click(toolkit::Control& control) {
    QTest::mouseClick(toolkit::WidgetOf(control), Qt::LeftButton);
  }
  int Ends() const {
    return static_cast<int>(
        std::count_if(events.begin(), events.end(), [](const Event& e) { return e.value == 100; }));
  }
  bool WaitForEnds(int n) {
    return WaitUntil([&] { return Ends() >= n; });
  }
  // A report of at least `value` has come since the last end.
  bool WaitForReport(int value) {
    return WaitUntil([&] {
      return !events.empty() && events.back().value >= value && events.back().value < 100;
    });
  }

  struct Event {
    int value, selection;
    std::string caption;
  };
  TempFolder music, program;
  MainWindowControls* w = nullptr;
  std::vector<Event> events;
  // How long the window is busy before it handles a song's end, as on a loaded machine.
  unsigned long end_handled_after_ms = 0;
};

}  // namespace

TEST_F(FollowingSongs, EachModeGoesOnWithoutASampleOfSilenceAndTellsTheSameEvents) {
  struct Case {
    const char* mode;
    toolkit::RadioBox& (*radio)(MainWindowControls&);
    int row, ends;
    // After each end: the selection and the name shown, and whether a song goes on.
    std::vector<std::pair<int, std::string>> after;
  } cases[] = {
      {"in order",
       [](MainWindowControls& m) -> toolkit::RadioBox& { return m.单选框_列表顺序播放; },
       0,
       2,
       {{1, "02 乙.mp3"}, {0, "01 甲.mp3"}}},
      {"loop list",
       [](MainWindowControls& m) -> toolkit::RadioBox& { return m.单选框_列表循环播放; },
       0,
       3,
       {{1, "02 乙.mp3"}, {0, "01 甲.mp3"}, {1, "02 乙.mp3"}}},
      {"repeat one",
       [](MainWindowControls& m) -> toolkit::RadioBox& { return m.单选框_单曲循环播放; },
       1,
       2,
       {{1, "02 乙.mp3"}, {1, "02 乙.mp3"}}},
  };
  for (const Case& c : cases) {
    PlayFile("", w->标签1);
    QCoreApplication::sendPostedEvents();
    events.clear();
    Click(c.radio(*w));
    SinkRecorder recorder;
    ASSERT_TRUE(recorder.Started());
    Select(c.row);
    ASSERT_TRUE(WaitForEnds(c.ends)) << c.mode;
    // The last song heard out (in order it is the last); the others go on a while.
    if (std::string(c.mode) != "in order") {
      ASSERT_TRUE(WaitForReport(30)) << c.mode;
    }
    PlayFile("", w->标签1);
    std::vector<int16_t> heard = recorder.Stop();

    // Heard: one unbroken tone as long as the songs, not a sample of silence where they meet.
    EXPECT_LE(LongestGap(heard), 1u) << c.mode;
    EXPECT_GE(heard.size() - FirstSound(heard),
              SamplesIn(static_cast<int>(c.ends * kSongSeconds * 1000) - 300))
        << c.mode;

    // Told: each song's reports rise from 0, its 100 comes once, and then the mode has acted.
    int song = 0, last = -1;
    for (const Event& e : events) {
      if (last == -1) {
        EXPECT_EQ(e.value, 0) << c.mode << ": song " << song << " starts at 0";
      }
      EXPECT_GE(e.value, last) << c.mode << ": song " << song << " went back";
      last = e.value;
      if (e.value != 100) continue;
      ASSERT_LT(song, static_cast<int>(c.after.size())) << c.mode;
      EXPECT_EQ(e.selection, c.after[song].first) << c.mode << ": end " << song;
      EXPECT_EQ(e.caption, c.after[song].second) << c.mode << ": end " << song;
      ++song;
      last = -1;
    }
    EXPECT_EQ(song, c.ends) << c.mode;
  }
}

TEST_F(FollowingSongs, AChangeInTheLastSecondOfASongIsObeyed) {
  // The songs of another tone each, to tell by ear which one follows.
  MakeSong(music / "02 乙.mp3", Tone(kSongSeconds, kOtherHz));
  TempFolder more;
  MakeSong(more / "03 丙.mp3", Tone(kSongSeconds, kThirdHz));
  struct Case {
    const char* change;
    toolkit::RadioBox& (*mode)(MainWindowControls&);
    int row;
    std::function<void(FollowingSongs&)> act;
    // The tone heard after the first song, or 0 for none.
    double then_hz;
    int selection;
  } cases[] = {
      {"loop list switched to repeat one",
       [](MainWindowControls& m) -> toolkit::RadioBox& { return m.单选框_列表循环播放; }, 0,
       [](FollowingSongs& t) { t.Click(t.w->单选框_单曲循环播放); }, kToneHz, 0},
      {"in order switched to loop list on the last song",
       [](MainWindowControls& m) -> toolkit::RadioBox& { return m.单选框_列表顺序播放; }, 1,
       [](FollowingSongs& t) { t.Click(t.w->单选框_列表循环播放); }, kToneHz, 0},
      {"loop list switched to in order on the last song",
       [](MainWindowControls& m) -> toolkit::RadioBox& { return m.单选框_列表循环播放; }, 1,
       [](FollowingSongs& t) { t.Click(t.w->单选框_列表顺序播放); }, 0, 0},
      {"another song selected",
       [](MainWindowControls& m) -> toolkit::RadioBox& { return m.单选框_列表顺序播放; }, 0,
       [](FollowingSongs& t) { t.Select(1); }, kOtherHz, 1},
      {"the list grown under the last song",
       [](MainWindowControls& m) -> toolkit::RadioBox& { return m.单选框_列表顺序播放; }, 1,
       [&more](FollowingSongs& t) {
         AnswerFolderPicker(more.Path());
         t.Click(t.w->按钮_添加);
       },
       kThirdHz, 2},
  };
  // The window is slow to handle each end: what the change made follow is heard all the same,
  // and nothing of what was on its way before.
  end_handled_after_ms = 300;
  for (const Case& c : cases) {
    Load();
    events.clear();
    Click(c.mode(*w));
    SinkRecorder recorder;
    ASSERT_TRUE(recorder.Started());
    Select(c.row);
    // The song's last second, as heard: what follows it is on its way to the server already.
    ASSERT_TRUE(WaitUntil([] { return CurrentSongPosition() >= kLastSecondFrom; })) << c.change;
    c.act(*this);
    const bool selected = std::string(c.change) == "another song selected";
    if (!selected) {
      ASSERT_TRUE(WaitForEnds(1)) << c.change;
    }
    EXPECT_EQ(w->列表框1.CurrentSelection(), c.selection) << c.change;
    // A second of what follows, or of the quiet after the song.
    QTest::qWait(1500);
    PlayFile("", w->标签1);
    std::vector<Event> told = events;
    std::vector<std::pair<int, int>> tones = Tones(recorder.Stop());
    ASSERT_FALSE(tones.empty()) << c.change;
    // The first song, then what the change made follow, for most of a second; of the song that
    // was on its way, if anything, no more than a moment.
    const double first_hz = c.row == 0 ? kToneHz : kOtherHz;
    EXPECT_NEAR(tones.front().first, first_hz, 40) << c.change;
    auto heard_ms = [&](double hz) {
      int ms = 0;
      for (const auto& [tone, length] : tones) ms += std::abs(tone - hz) <= 40 ? length : 0;
      return ms;
    };
    int total = 0;
    for (const auto& tone : tones) total += tone.second;
    const int first_ms = heard_ms(first_hz);
    const int then_ms = c.then_hz == first_hz ? first_ms : c.then_hz > 0 ? heard_ms(c.then_hz) : 0;
    EXPECT_GE(first_ms, kLastSecondFrom / 1000 - 100) << c.change;
    if (c.then_hz == first_hz) {
      EXPECT_GE(then_ms, static_cast<int>(kSongSeconds * 1000) + 800) << c.change;
    } else if (c.then_hz > 0) {
      EXPECT_GE(then_ms, 800) << c.change;
    }
    const int wrong = total - first_ms - (c.then_hz == first_hz ? 0 : then_ms);
    EXPECT_LE(wrong, 100) << c.change;
    if (c.then_hz == 0) {
      EXPECT_EQ(
          std::count_if(told.begin(), told.end(), [](const Event& e) { return e.value == 100; }), 1)
          << c.change << ": nothing plays after the end";
      EXPECT_EQ(told.back().value, 100) << c.change;
    }
    PlayFile("", w->标签1);
    QCoreApplication::sendPostedEvents();
  }
}

// A song of a third of a second repeats without a gap too: it is asked what follows as soon as
// it is the song playing, with most of it still to be heard.
TEST_F(FollowingSongs, ASongOfAThirdOfASecondRepeatsWithoutSilence) {
  MakeSong(music / "01 甲.mp3", Tone(0.3, kToneHz));  // 132 whole periods
  Load();
  Click(w->单选框_单曲循环播放);
  SinkRecorder recorder;
  ASSERT_TRUE(recorder.Started());
  Select(0);
  ASSERT_TRUE(WaitForEnds(8));
  PlayFile("", w->标签1);
  std::vector<int16_t> heard = recorder.Stop();
  EXPECT_LE(LongestGap(heard), 1u);
  EXPECT_GE(heard.size() - FirstSound(heard), SamplesIn(8 * 300 - 100));
}

// A song started in its middle (a press on the slider) is decoded without the encoder's header in
// front: the encoder's silence at its end is left out all the same, and the next song follows it
// without a gap.
TEST_F(FollowingSongs, ASongStartedInItsMiddleIsFollowedWithoutSilence) {
  Click(w->单选框_列表顺序播放);
  Select(0);
  // Only the play from the middle is heard: the one the selection started ends before it.
  PlayFile("", w->标签1);
  QCoreApplication::removePostedEvents(toolkit::WidgetOf(w->标签1));
  events.clear();
  SinkRecorder recorder;
  ASSERT_TRUE(recorder.Started());
  // 30 % of the thumb's travel (266 pixels).
  QTest::mousePress(toolkit::WidgetOf(w->滑块条1), Qt::LeftButton, {}, QPoint(80, 16));
  QTest::mouseRelease(toolkit::WidgetOf(w->滑块条1), Qt::LeftButton, {}, QPoint(80, 16));
  ASSERT_TRUE(WaitForEnds(2));
  PlayFile("", w->标签1);
  std::vector<int16_t> heard = recorder.Stop();
  // The first moment of a play from the middle is decoded without the frames before it, and may
  // fade in: the gaps are looked for after it.
  ASSERT_GT(heard.size(), FirstSound(heard) + SamplesIn(50));
  EXPECT_LE(
      LongestGap({heard.begin() + static_cast<std::ptrdiff_t>(FirstSound(heard) + SamplesIn(50)),
                  heard.end()}),
      1u);
  // The rest of the first song, then all of the second.
  EXPECT_GE(heard.size() - FirstSound(heard),
            SamplesIn(static_cast<int>((0.7 + 1.0) * kSongSeconds * 1000) - 300));
  auto end =
      std::find_if(events.begin(), events.end(), [](const Event& e) { return e.value == 100; });
  ASSERT_NE(end, events.end());
  EXPECT_EQ(end->selection, 1) << "the next song followed";
}
