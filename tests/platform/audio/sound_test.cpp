// What reaches the bench's null sink when the service plays: the right tone, the middle of the
// song after a start at 50 %, and silence while paused.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTest>
#include <cmath>

#include "platform/audio/internal/audio_output.h"
#include "platform/audio/internal/playback_status.h"
#include "platform/audio/playback_service.h"
#include "platform/mixer/sys_volume.h"
#include "platform/toolkit/controls.h"
#include "tests/support/qt_helpers.h"
#include "tests/support/recorder.h"
#include "tests/support/songs.h"
#include "tests/support/sound_server.h"
#include "tests/support/temp_folder.h"

using namespace testing_support;

namespace {

class Sound : public testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("TAZMEL_BENCH_SINK"))
      GTEST_SKIP() << "needs the headless bench's sound server";
    window = BuildMainWindow();
    label().Feedback = [this](int value, int) { reached = value; };
  }
  // The null sink starts late and keeps a loose pace, so waits follow the song's own reports, or
  // what has been heard (SinkRecorder::StopAfterSound): the reports may run ahead of the sound.
  void WaitForReport(int value) {
    ASSERT_TRUE(WaitUntil([&] { return reached >= value; })) << value;
  }
  int reached = -1;
  void TearDown() override {
    if (window) PlayFile("", label());
  }
  toolkit::Label& label() { return window->Get<toolkit::Label>("标签1"); }
  std::unique_ptr<toolkit::Window> window;
  TempFolder folder;
};

}  // namespace

TEST_F(Sound, TheSongsToneIsHeard) {
  std::string song = MakeSong(folder / "a440.mp3", Tone(1.5));
  SinkRecorder recorder;
  PlayFile(song, label());
  WaitForReport(100);
  std::vector<int16_t> samples = recorder.Stop();
  ASSERT_LT(FirstSound(samples), samples.size()) << "no sound reached the sink";
  EXPECT_NEAR(FrequencyAfterSound(samples, 50, 450), 440.0, 5.0);
}

TEST_F(Sound, AStartAtFiftyPercentPlaysTheMiddleOfTheSong) {
  // 20 s whose tone rises by 10 Hz every percent: 300 Hz + 10 Hz per percent.
  Song rising{20.0, 44100, 2, [](double t) { return 300.0 + 10.0 * std::floor(t / 0.2); },
              "-b 128 -t"};
  std::string song = MakeSong(folder / "rising.mp3", rising);
  SinkRecorder recorder;
  PlayFile(song, 50, label());
  std::vector<int16_t> samples = recorder.StopAfterSound(200);
  ASSERT_LT(FirstSound(samples), samples.size()) << "no sound";
  EXPECT_NEAR(FrequencyAfterSound(samples, 30, 170), 800.0, 12.0);
}

// A VBR song without a header, started at 50 %: the place shown is the place heard, within a
// second. Its tone rises by 10 Hz every 0.2 s, so what is heard tells where in the song it is.
TEST_F(Sound, AStartInAVbrSongWithoutAHeaderIsHeardWhereItIsShown) {
  Song rising{20.0, 44100, 2, [](double t) { return 300.0 + 10.0 * std::floor(t / 0.2); },
              "-V 2 -t"};
  std::string song = MakeSong(folder / "rising vbr.mp3", rising);
  SinkRecorder recorder;
  QElapsedTimer clock;
  clock.start();
  PlayFile(song, 50, label());
  ASSERT_TRUE(WaitUntil([] { return CurrentSongLength() > 0; }));
  const double shown = static_cast<double>(CurrentSongPosition()) / 1e6;
  const double waited = static_cast<double>(clock.elapsed()) / 1000.0;
  std::vector<int16_t> samples = recorder.StopAfterSound(200);
  ASSERT_LT(FirstSound(samples), samples.size()) << "no sound";
  const double heard = (FrequencyAfterSound(samples, 30, 170) - 300.0) / 10.0 * 0.2;
  EXPECT_GE(shown, heard - 1.0) << heard;
  EXPECT_LE(shown, heard + 1.0 + waited) << heard;
}

TEST_F(Sound, PauseIsSilentAndResumeSoundsAgain) {
  std::string song = MakeSong(folder / "long.mp3", Tone(4.0, 523.0));
  SinkRecorder playing;
  PlayFile(song, label());
  std::vector<int16_t> before_pause = playing.StopAfterSound(200);
  ASSERT_LT(FirstSound(before_pause), before_pause.size()) << "no sound before the pause";
  PausePlayback();
  QTest::qWait(200);
  SinkRecorder paused;
  QTest::qWait(600);
  // A corked stream sends nothing: the sink's monitor is silent (or records nothing at all).
  std::vector<int16_t> silence = paused.Stop();
  EXPECT_LT(Loudness(silence, 0, silence.size()), 50.0);
  SinkRecorder resumed;
  ResumePlayback();
  std::vector<int16_t> sound = resumed.StopAfterSound(300);
  ASSERT_LT(FirstSound(sound), sound.size()) << "no sound after the resume";
  EXPECT_NEAR(FrequencyAfterSound(sound, 20, 300), 523.0, 6.0);
}

TEST_F(Sound, AStoppedStreamIsSilentAtOnceThoughItIsNotClosedYet) {
  // What a playback whose thread is stuck elsewhere leaves behind: a stream holding seconds.
  auto output = audio::OpenServerOutput(audio::PcmFormat{44100, 2});
  ASSERT_TRUE(output);
  std::vector<int16_t> tone(2 * 44100 * 2);
  for (size_t i = 0; i < tone.size() / 2; ++i)
    tone[2 * i] = tone[2 * i + 1] =
        static_cast<int16_t>(12000 * std::sin(2 * M_PI * 440 * i / 44100.0));
  SinkRecorder recorder;
  auto listener = [](auto, bool) { return audio::AudioOutput::Clock::time_point::max(); };
  ASSERT_EQ(output->Write(reinterpret_cast<const uint8_t*>(tone.data()), tone.size() * 2, listener),
            audio::AudioOutput::Outcome::kDone);
  ASSERT_TRUE(recorder.WaitForSound(200)) << "no sound";
  output->Stop();
  size_t stopped = recorder.SoFar().size();
  ASSERT_TRUE(WaitUntil([&] { return recorder.SoFar().size() > stopped + SamplesIn(1000); }));
  std::vector<int16_t> samples = recorder.Stop();
  EXPECT_LT(Loudness(samples, stopped + SamplesIn(300), stopped + SamplesIn(1000)), 50.0)
      << "the stream still sounds";
}

TEST_F(Sound, ASongFollowsTheDefaultSinkAndTheVolumeActsOnTheNewOne) {
  const char* stereo = std::getenv("TAZMEL_BENCH_SINK");
  const char* mono = std::getenv("TAZMEL_BENCH_MONO_SINK");
  ASSERT_TRUE(mono);
  std::string volume_before = Pactl(std::string("get-sink-volume ") + mono);
  struct Restore {
    std::string stereo, mono;
    ~Restore() {
      Pactl("set-default-sink " + stereo);
      Pactl("set-sink-volume " + mono + " 65536");
    }
  } restore{stereo, mono};
  std::string song = MakeSong(folder / "six.mp3", Tone(6.0));
  PlayFile(song, label());
  WaitForReport(5);
  ASSERT_EQ(StreamSinks(), std::vector<std::string>{SinkIndex(stereo)});
  Pactl(std::string("set-default-sink ") + mono);
  EXPECT_TRUE(WaitUntil([&] { return StreamSinks() == std::vector<std::string>{SinkIndex(mono)}; }))
      << "the song stayed on the old default sink";
  SysVolume volume("系统音量1");
  ASSERT_EQ(volume.OpenLine(4), 1);
  ASSERT_EQ(volume.SetVolume(32768, 32768), 1);
  EXPECT_NE(Pactl(std::string("get-sink-volume ") + mono).find("32768"), std::string::npos)
      << Pactl(std::string("get-sink-volume ") + mono);
  EXPECT_NE(Pactl(std::string("get-sink-volume ") + stereo).find("65536"), std::string::npos)
      << "the old default sink's volume changed";
  WaitForReport(100);
}

TEST_F(Sound, ASongWhoseDefaultSinkIsUnloadedGoesOnElsewhere) {
  const char* stereo = std::getenv("TAZMEL_BENCH_SINK");
  std::string module = Pactl("load-module module-null-sink sink_name=going");
  ASSERT_FALSE(module.empty());
  struct Restore {
    std::string stereo, module;
    ~Restore() {
      Pactl("set-default-sink " + stereo);
      Pactl("unload-module " + module);
    }
  } restore{stereo, module.substr(0, module.find('\n'))};
  ASSERT_TRUE(WaitUntil([&] { return !SinkIndex("going").empty(); }));
  Pactl("set-default-sink going");
  ASSERT_TRUE(WaitUntil([&] { return Pactl("get-default-sink") == "going\n"; }));
  std::string song = MakeSong(folder / "four.mp3", Tone(4.0));
  PlayFile(song, label());
  WaitForReport(5);
  ASSERT_TRUE(
      WaitUntil([&] { return StreamSinks() == std::vector<std::string>{SinkIndex("going")}; }));
  Pactl("unload-module " + restore.module);
  // The stream moves to another sink, or the song goes on on the clock: either way it ends.
  WaitForReport(100);
  PlayFile("", label());
  EXPECT_TRUE(WaitUntil([&] { return StreamSinks().empty(); })) << "a stream was left behind";
}
