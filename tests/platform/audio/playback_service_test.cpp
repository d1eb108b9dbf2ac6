// The playback service with real files, real decoding and the bench's sound server (or, where
// none is reachable, the silent clock): report sequences, the state table, pause and resume.
#include "platform/audio/playback_service.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QTest>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>

#include "platform/audio/internal/playback_status.h"
#include "platform/toolkit/controls.h"
#include "tests/support/qt_helpers.h"
#include "tests/support/songs.h"
#include "tests/support/temp_folder.h"

using testing_support::MakeSong;
using testing_support::ReadWholeFile;
using testing_support::Song;
using testing_support::TempFolder;
using testing_support::WaitUntil;

namespace {

// Reports as a label receives them, while this lives: a report still on its way after it is
// dropped unhandled.
struct Reports {
  explicit Reports(toolkit::Label& label) : label(label) {
    label.Feedback = [this](int value, int extra) {
      values.push_back(value);
      EXPECT_EQ(extra, 0);
    };
  }
  ~Reports() { label.Feedback = nullptr; }
  Reports(const Reports&) = delete;
  Reports& operator=(const Reports&) = delete;
  bool Ended() const { return !values.empty() && values.back() == 100; }
  toolkit::Label& label;
  std::vector<int> values;
};

class PlaybackService : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder = new TempFolder;
    Song one_second;
    one_second.seconds = 1.0;
    one_second.lame = "-b 128 -t";
    cbr = MakeSong(*folder / "一秒.mp3", one_second);
    Song vbr = one_second;
    vbr.lame = "-V 4";
    vbr.seconds = 1.5;
    xing = MakeSong(*folder / "vbr.mp3", vbr);
    Song four = one_second;
    four.seconds = 4.0;
    long_song = MakeSong(*folder / "four.mp3", four);
  }
  static void TearDownTestSuite() {
    PlayFile("", label1());  // nothing left playing into the next suite
    delete folder;
  }
  void SetUp() override {
    if (!window) window = testing_support::BuildMainWindow().release();
  }
  void TearDown() override { PlayFile("", label1()); }
  static toolkit::Label& label1() { return window->Get<toolkit::Label>("标签1"); }
  static toolkit::Label& label2() { return window->Get<toolkit::Label>("标签2"); }

  static inline toolkit::Window* window = nullptr;
  static inline TempFolder* folder = nullptr;
  static inline std::string cbr, xing, long_song;
};

void ExpectWholeSong(const std::vector<int>& values, int first) {
  ASSERT_GE(values.size(), 2u);
  EXPECT_EQ(values.front(), first);
  EXPECT_EQ(values.back(), 100);
  EXPECT_EQ(std::count(values.begin(), values.end(), 100), 1);
  EXPECT_TRUE(std::adjacent_find(values.begin(), values.end(), std::greater_equal<int>()) ==
              values.end())
      << "strictly rising";
  EXPECT_EQ(values[values.size() - 2], 99);
}

}  // namespace

TEST_F(PlaybackService, ASongReportsRisingPercentsThenOneHundredOnceTheSoundHasEnded) {
  for (const std::string& song : {cbr, xing}) {
    Reports reports(label1());
    QElapsedTimer clock;
    clock.start();
    PlayFile(song, label1());
    ASSERT_TRUE(WaitUntil([&] { return reports.Ended(); })) << song;
    ExpectWholeSong(reports.values, 0);
    // 100 comes when the sound has been heard, not when decoding is done.
    EXPECT_GE(clock.elapsed(), 900) << song;
    QTest::qWait(300);
    EXPECT_EQ(std::count(reports.values.begin(), reports.values.end(), 100), 1);
  }
}

TEST_F(PlaybackService, AStartPercentBeginsThereAndOneHundredEndsAtOnce) {
  struct Case {
    int start, first_low, first_high;
  } cases[] = {{50, 47, 50}, {-20, 0, 0}, {99, 96, 99}};
  for (const Case& c : cases) {
    Reports reports(label1());
    PlayFile(long_song, c.start, label1());
    ASSERT_TRUE(WaitUntil([&] { return reports.Ended(); })) << c.start;
    EXPECT_GE(reports.values.front(), c.first_low) << c.start;
    EXPECT_LE(reports.values.front(), c.first_high) << c.start;
    EXPECT_EQ(reports.values.back(), 100);
  }
  Reports at_end(label1());
  QElapsedTimer clock;
  clock.start();
  PlayFile(long_song, 100, label1());
  ASSERT_TRUE(WaitUntil([&] { return at_end.Ended(); }));
  EXPECT_LT(clock.elapsed(), 3000) << "the four seconds of the song were played";
  EXPECT_LE(at_end.values.size(), 2u);
}

TEST_F(PlaybackService, FilesThatAreNoSongs) {
  std::string empty = folder->Write("empty.mp3", "");
  std::string text = folder->Write("text.mp3", "我是一个文本文件，不是歌曲。\n");
  folder->Folder("folder.mp3");
  // Things that are no files: a FIFO (opening it waits for a writer), a link to it, a socket and
  // a device.
  std::string fifo = *folder / "fifo.mp3";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  ASSERT_EQ(symlink(fifo.c_str(), (*folder / "fifo-link.mp3").c_str()), 0);
  ASSERT_EQ(symlink("/dev/zero", (*folder / "device.mp3").c_str()), 0);
  std::string socket_file = *folder / "socket.mp3";
  int listening = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socket_file.c_str());
  ASSERT_EQ(bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address), 0)
      << socket_file;
  struct Case {
    std::string path;
    std::vector<int> expected;
  } cases[] = {
      {empty, {100}},
      {text, {100}},
      {*folder / "missing.mp3", {}},
      {*folder / "folder.mp3", {}},
      {*folder / "", {}},  // "folder\" with no item: a folder
      {fifo, {}},
      {*folder / "fifo-link.mp3", {}},
      {socket_file, {}},
      {*folder / "device.mp3", {}},
  };
  for (const Case& c : cases) {
    Reports reports(label1());
    // Should the open wait for a writer, one comes after 10 s, so that the test ends.
    std::atomic<bool> returned = false;
    std::thread writer([&] {
      for (int i = 0; i < 1000 && !returned; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      if (!returned) close(open(fifo.c_str(), O_WRONLY | O_NONBLOCK));
    });
    QElapsedTimer took;
    took.start();
    PlayFile(c.path, label1());
    returned = true;
    writer.join();
    EXPECT_LT(took.elapsed(), 10000) << c.path << ": the window waited on the file";
    QTest::qWait(400);
    EXPECT_EQ(reports.values, c.expected) << c.path;
  }
  close(listening);
}

namespace {
// The hanging file system of the tests (tests/support/hanging_mount.cpp), mounted for a scope and
// gone with it, also when a test stops half-way.
class HangingMount {
 public:
  HangingMount() {
    server_ = fork();
    if (server_ == 0) {
      execl(TAZMEL_HANGING_MOUNT, TAZMEL_HANGING_MOUNT, folder_.Path().c_str(), nullptr);
      _exit(127);
    }
    ready_ =
        server_ > 0 &&
        WaitUntil([&] { return Mounted() || waitpid(server_, nullptr, WNOHANG) == server_; }) &&
        Mounted();
  }
  ~HangingMount() {
    // Gone with its server, the mount answers whoever still waits on it at once.
    umount2(folder_.Path().c_str(), MNT_DETACH);
    if (server_ > 0) {
      kill(server_, SIGKILL);
      waitpid(server_, nullptr, 0);
    }
  }
  bool Ready() const { return ready_; }
  std::string operator/(const std::string& name) const { return folder_ / name; }

 private:
  bool Mounted() const {
    return ReadWholeFile("/proc/self/mountinfo").find(" " + folder_.Path() + " ") !=
           std::string::npos;
  }
  TempFolder folder_;
  pid_t server_ = -1;
  bool ready_ = false;
};

}  // namespace

TEST_F(PlaybackService, SongsOnAMountThatHangsKeepOnlyTheirOwnThreadWaiting) {
  HangingMount mount;
  if (!mount.Ready()) GTEST_SKIP() << "no FUSE mount can be made here";
  // Whoever looks up x.mp3, or reads slow.mp3, now waits 20 s.
  for (const char* name :
       {"slow.mp3", "x.mp3"}) {  // a look-up waiting first would hold up the other
    Reports hung(label1());
    QElapsedTimer took;
    took.start();
    PlayFile(mount / name, label1());
    EXPECT_LT(took.elapsed(), 10000) << name << ": the window waited on the mount";
    QTest::qWait(200);  // the playback is into its wait
    Reports next(label1());
    took.restart();
    PlayFile(cbr, label1());
    EXPECT_LT(took.elapsed(), 10000) << name << ": the next song waited on the mount";
    ASSERT_TRUE(WaitUntil([&] { return next.Ended(); }));
    ExpectWholeSong(next.values, 0);
    EXPECT_TRUE(hung.values.empty()) << name;
  }
}

namespace {
// The song the program's end of song would play next, as the service asks it.
std::string following_song;
Text FollowingSongForTests() { return following_song; }

// As the program does at the end of a song in order: the next one from its beginning.
struct PlaysOnAtTheEnd : Reports {
  PlaysOnAtTheEnd(toolkit::Label& label, std::string next) : Reports(label) {
    following_song = std::move(next);
    AskFollowingSong(FollowingSongForTests);
    label.Feedback = [this, &label](int value, int) {
      values.push_back(value);
      if (value == 100 && values.size() > 1 && ends++ == 0) PlayFile(following_song, label);
    };
  }
  ~PlaysOnAtTheEnd() { AskFollowingSong(nullptr); }
  // The reports after the first song's end.
  std::vector<int> After() const {
    auto end = std::find(values.begin(), values.end(), 100);
    return end == values.end() ? std::vector<int>{} : std::vector<int>(end + 1, values.end());
  }
  int ends = 0;
};
}  // namespace

TEST_F(PlaybackService, ASongThatFollowsOnAMountThatHangsLetsTheOneBeforeItEndOnTime) {
  HangingMount mount;
  if (!mount.Ready()) GTEST_SKIP() << "no FUSE mount can be made here";
  // slow.mp3 opens at once, and whoever reads it waits 20 s: the song before it still ends when
  // its sound does, and the slow one is then played as any song on a hung mount.
  PlaysOnAtTheEnd reports(label1(), mount / "slow.mp3");
  PlayFile(cbr, label1());
  ASSERT_TRUE(WaitUntil([&] { return reports.ends == 1; }, 15000))
      << "the end of the song before waited on the mount";
  ExpectWholeSong(reports.values, 0);
  QTest::qWait(300);
  EXPECT_TRUE(reports.After().empty()) << "the hung song plays nothing";
}

// The song that follows was already on its way when its file changed: what the path holds at the
// end of the song before is played, as a play of it would.
TEST_F(PlaybackService, ASongThatFollowsIsPlayedAsItsFileIsAtTheEnd) {
  Song two_seconds;
  two_seconds.seconds = 2.0;
  const std::string other = MakeSong(*folder / "二秒.mp3", two_seconds);
  struct Case {
    const char* change;
    std::function<void(const std::string&)> act;
    // The reports after the end of the song before: none (a file that cannot be opened), one
    // 100 (one without sound), or a whole song of 2 s.
    enum { kNone, kEnd, kOther } then;
  } cases[] = {
      {"deleted", [](const std::string& path) { std::remove(path.c_str()); }, Case::kNone},
      {"turned into a folder",
       [](const std::string& path) {
         std::remove(path.c_str());
         mkdir(path.c_str(), 0755);
       },
       Case::kNone},
      {"written over with text", [&](const std::string&) { folder->Write("next.mp3", "不是歌"); },
       Case::kEnd},
      {"replaced by another song",
       [&](const std::string& path) {
         std::rename(folder->Write("new.mp3", ReadWholeFile(other)).c_str(), path.c_str());
       },
       Case::kOther},
  };
  for (const Case& c : cases) {
    std::string next = folder->Write("next.mp3", ReadWholeFile(cbr));
    PlaysOnAtTheEnd reports(label1(), next);
    PlayFile(cbr, label1());
    // Half-way through the song before: the one after it is on its way already.
    ASSERT_TRUE(WaitUntil([&] { return !reports.values.empty() && reports.values.back() >= 50; }))
        << c.change;
    c.act(next);
    ASSERT_TRUE(WaitUntil([&] { return reports.ends >= 1; })) << c.change;
    switch (c.then) {
      case Case::kNone:
        QTest::qWait(500);
        EXPECT_TRUE(reports.After().empty()) << c.change;
        break;
      case Case::kEnd:
        ASSERT_TRUE(WaitUntil([&] { return !reports.After().empty(); })) << c.change;
        EXPECT_EQ(reports.After(), std::vector<int>{100}) << c.change;
        break;
      case Case::kOther:
        ASSERT_TRUE(WaitUntil([&] { return CurrentSongLength() > 0; })) << c.change;
        EXPECT_NEAR(CurrentSongLength() / 1e6, 2.0, 0.1) << c.change << ": the song it was";
        break;
    }
    PlayFile("", label1());
    std::remove(next.c_str());
    rmdir(next.c_str());
  }
}

TEST_F(PlaybackService, BrokenSongsPlayAsFarAsTheyGoAndEnd) {
  std::string good = ReadWholeFile(cbr);
  std::string truncated = folder->Write("cut.mp3", good.substr(0, good.size() * 6 / 10));
  std::string corrupt = good;
  for (size_t i = good.size() / 2; i < good.size() / 2 + 3000; ++i)
    corrupt[i] = static_cast<char>(i * 7919);
  std::string corrupted = folder->Write("corrupt.mp3", corrupt);
  std::string tagged = folder->Write(
      "tagged.mp3", testing_support::Id3v2Tag(300 * 1024) + good + "TAG" + std::string(125, ' '));
  for (const std::string& song : {truncated, corrupted, tagged}) {
    Reports reports(label1());
    PlayFile(song, label1());
    ASSERT_TRUE(WaitUntil([&] { return reports.Ended(); })) << song;
    EXPECT_EQ(reports.values.front(), 0) << song;
    EXPECT_TRUE(std::is_sorted(reports.values.begin(), reports.values.end())) << song;
  }
  Reports whole(label1());
  PlayFile(tagged, label1());
  ASSERT_TRUE(WaitUntil([&] { return whole.Ended(); }));
  ExpectWholeSong(whole.values, 0);  // a 300 KB cover picture does not cut progress short
}

TEST_F(PlaybackService, FreeFormatSongsPlayAndAnEndlessTailOfNothingEndsTheSong) {
  Song free_format;
  free_format.lame = "--freeformat -b 400";
  std::string free_song = MakeSong(*folder / "free.mp3", free_format);
  ASSERT_FALSE(free_song.empty());
  // A song followed by 16 GB of a sparse file's zeros: no frame in them, and nothing on disk.
  std::string tail = folder->Write("tail.mp3", ReadWholeFile(cbr));
  ASSERT_EQ(truncate(tail.c_str(), off_t{16} << 30), 0);
  for (const std::string& song : {free_song, tail}) {
    Reports reports(label1());
    QElapsedTimer clock;
    clock.start();
    PlayFile(song, label1());
    ASSERT_TRUE(WaitUntil([&] { return reports.Ended(); })) << song;
    EXPECT_GE(clock.elapsed(), 900) << song << ": its second of sound was heard";
    EXPECT_EQ(reports.values.front(), 0) << song;
    EXPECT_EQ(std::count(reports.values.begin(), reports.values.end(), 100), 1) << song;
  }
}

TEST_F(PlaybackService, ANewPlayEndsTheCurrentOneWithoutItsOneHundred) {
  Reports first(label2()), second(label1());
  PlayFile(long_song, label2());
  ASSERT_TRUE(WaitUntil([&] { return !first.values.empty(); }));
  PausePlayback();
  PlayFile(cbr, label1());  // ends a paused song too
  ASSERT_TRUE(WaitUntil([&] { return second.Ended(); }));
  QTest::qWait(200);
  EXPECT_FALSE(first.Ended());
  ResumePlayback();  // the new song has ended: nothing to resume
  QTest::qWait(300);
  EXPECT_EQ(std::count(second.values.begin(), second.values.end(), 100), 1);
  EXPECT_FALSE(first.Ended());
}

// Reports the window had no time to handle before a new play (a busy window, a click at a song's
// end) are of a playback that is over: none of them arrives after the play, its 100 least of all.
TEST_F(PlaybackService, ReportsLeftUnhandledAtANewPlayNeverArrive) {
  Reports reports(label1());
  for (const std::string& before : {long_song, cbr}) {
    reports.values.clear();
    PlayFile(before, label1());
    ASSERT_TRUE(WaitUntil([&] { return !reports.values.empty(); })) << before;
    // The window is busy while the song goes on (the one-second song to its end).
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (CurrentSongPosition() < 900'000 && std::chrono::steady_clock::now() < limit)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const size_t handled = reports.values.size();
    PlayFile(cbr, label1());
    ASSERT_TRUE(WaitUntil([&] { return reports.Ended(); })) << before;
    std::vector<int> after(reports.values.begin() + static_cast<std::ptrdiff_t>(handled),
                           reports.values.end());
    ASSERT_FALSE(after.empty()) << before;
    EXPECT_EQ(after.front(), 0) << before;
    EXPECT_TRUE(std::is_sorted(after.begin(), after.end())) << before;
    EXPECT_EQ(std::count(after.begin(), after.end(), 100), 1) << before;
  }
}

TEST_F(PlaybackService, PauseStopsTheReportsAndResumeGoesOnToTheEnd) {
  PausePlayback();  // before any playback: nothing happens
  ResumePlayback();
  Reports reports(label1());
  PlayFile(long_song, label1());
  ASSERT_TRUE(WaitUntil([&] { return !reports.values.empty() && reports.values.back() >= 10; }));
  PausePlayback();
  PausePlayback();    // twice: no effect
  QTest::qWait(500);  // the buffer fills, then decoding waits
  size_t paused_at = reports.values.size();
  QTest::qWait(4500);  // longer than the whole song
  EXPECT_EQ(reports.values.size(), paused_at);
  EXPECT_FALSE(reports.Ended());
  ResumePlayback();
  ResumePlayback();
  ASSERT_TRUE(WaitUntil([&] { return reports.Ended(); }));
  EXPECT_EQ(std::count(reports.values.begin(), reports.values.end(), 100), 1);
}

// A VBR song without a header: once its sound has started, its length becomes that of its frames
// (walked beside the decoding), its reports still rise to 99 and end in one 100, and a start at
// 50 % shows the place in the middle of the song: at once with the walk kept from its play, and
// for a file never played, after walking it first.
TEST_F(PlaybackService, AVbrSongWithoutAHeaderTakesTheLengthAndPlacesOfItsFrames) {
  Song glide{10.0, 44100, 2, [](double t) { return 200.0 + 150.0 * t; }, "-V 2 -t"};
  std::string song = MakeSong(*folder / "glide.mp3", glide);
  ASSERT_FALSE(song.empty());
  const int64_t length = 384 * 1152 * 1'000'000LL / 44100;  // lame's 384 frames
  auto near = [](int64_t a, int64_t b, int64_t within) { return std::llabs(a - b) <= within; };
  Reports reports(label1());
  PlayFile(song, label1());
  ASSERT_TRUE(WaitUntil([&] { return near(CurrentSongLength(), length, 300'000); }))
      << CurrentSongLength();
  ASSERT_TRUE(WaitUntil([&] { return reports.Ended(); }));
  ExpectWholeSong(reports.values, 0);

  std::string never_played = folder->Write("glide copy.mp3", ReadWholeFile(song));
  for (const std::string& path : {song, never_played}) {
    QElapsedTimer clock;
    clock.start();
    PlayFile(path, 50, label1());
    ASSERT_TRUE(WaitUntil([&] { return CurrentSongLength() > 0; })) << path;
    const int64_t shown = CurrentSongPosition(), waited = clock.elapsed() * 1000;
    EXPECT_TRUE(near(CurrentSongLength(), length, 300'000)) << path;
    EXPECT_GE(shown, length / 2 - 1'000'000) << path;
    EXPECT_LE(shown, length / 2 + 1'000'000 + waited) << path;
  }
}
