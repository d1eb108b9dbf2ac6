// The track commands and the play modes on the real window, with the real playback service
// playing short generated songs into the bench's sound server.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QListView>
#include <QSlider>
#include <QTest>
#include <algorithm>
#include <filesystem>

#include "platform/audio/playback_service.h"
#include "platform/toolkit/internal/control_access.h"
#include "playlist/playlist_texts.h"
#include "tests/support/program_window.h"
#include "tests/support/qt_helpers.h"
#include "tests/support/songs.h"
#include "tests/support/temp_folder.h"
#include "ui/main_window.h"

using namespace testing_support;

namespace {

class Tracks : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    music = new TempFolder;
    for (const char* name : {"a.mp3", "b.mp3", "c.mp3"}) MakeSong(*music / name, ShortTone());
  }
  static void TearDownTestSuite() { delete music; }

  void SetUp() override {
    program.Write("目录.ini", "[配置]\r\n路径=" + music->Path() + "\r\n");
    Load();
  }
  void TearDown() override { PlayFile("", w->标签1); }

  // Loads the window as start-up does.
  void Load() {
    LoadProgramWindow(program.Path());
    w = &MainWindow();
    // Every report the program's handler gets, seen on the way.
    auto handler = w->标签1.Feedback;
    w->标签1.Feedback = [this, handler](int value, int extra) {
      reports.push_back(value);
      handler(value, extra);
      if (value == 100) after_ends.emplace_back(w->列表框1.CurrentSelection(), SongName());
    };
  }

  void Select(int row) { ClickRow(w->列表框1, row); }
  void Click(toolkit::Control& control) {
    QTest::mouseClick(toolkit::WidgetOf(control), Qt::LeftButton);
  }
  // Press (and release) on the slider at x, inside the band that the strips leave open.
  void PressSlider(int x) {
    QTest::mousePress(toolkit::WidgetOf(w->滑块条1), Qt::LeftButton, {}, QPoint(x, 16));
    QTest::mouseRelease(toolkit::WidgetOf(w->滑块条1), Qt::LeftButton, {}, QPoint(x, 16));
  }
  // Ends the playback: once its thread is gone every report it sent is queued, and they are
  // dropped unhandled, so that none of them (an end of song above all) acts any more.
  void Settle() {
    PlayFile("", w->标签1);
    QCoreApplication::removePostedEvents(toolkit::WidgetOf(w->标签1));
    reports.clear();
    after_ends.clear();
  }
  // Some report within [low, high] arrives.
  bool ReportBetween(int low, int high) {
    return WaitUntil([&] {
      return std::any_of(reports.begin(), reports.end(),
                         [&](int v) { return v >= low && v <= high; });
    });
  }
  int Ends() const { return static_cast<int>(std::count(reports.begin(), reports.end(), 100)); }
  bool WaitForEnds(int n, int ms = 60000) {
    return WaitUntil([&] { return Ends() >= n; }, ms);
  }
  std::string SongName() { return w->透明标签_歌曲名.Caption(); }
  // No report comes for a while: nothing is playing.
  bool Quiet(int ms = 1500) {
    size_t seen = reports.size();
    QTest::qWait(ms);
    return reports.size() == seen;
  }

  static inline TempFolder* music = nullptr;
  TempFolder program;
  MainWindowControls* w = nullptr;
  std::vector<int> reports;
  // The selection and the name shown once each end of song has been handled: a busy machine may
  // run the next short song to its end before the test looks.
  std::vector<std::pair<int, std::string>> after_ends;
};

}  // namespace

TEST_F(Tracks, SelectingASongPlaysItAndShowsItsNameAndTheMode) {
  EXPECT_EQ(w->列表框1.ItemCount(), 3);
  // In order at start.
  EXPECT_TRUE(w->单选框_列表顺序播放.Checked());
  EXPECT_FALSE(w->单选框_列表循环播放.Checked());
  EXPECT_FALSE(w->单选框_单曲循环播放.Checked());
  Select(1);
  EXPECT_EQ(SongName(), "b.mp3");
  ASSERT_TRUE(WaitUntil([&] { return !reports.empty(); }));
  EXPECT_EQ(reports.front(), 0);
  EXPECT_EQ(w->透明标签_状态.Caption(), "当前播放模式为：列表顺序播放");
  ASSERT_TRUE(WaitForEnds(1));
  // In order: b ended, so c plays.
  EXPECT_EQ(after_ends.front(), std::make_pair(2, std::string("c.mp3")));
}

TEST_F(Tracks, NextAndPreviousClampAtBothEnds) {
  Click(w->按钮_下一首);  // nothing selected: item 0
  EXPECT_EQ(w->列表框1.CurrentSelection(), 0);
  EXPECT_EQ(SongName(), "a.mp3");
  Click(w->按钮_上一首);  // before the first: no selection, silence, empty name
  EXPECT_EQ(w->列表框1.CurrentSelection(), -1);
  EXPECT_EQ(SongName(), "");
  Settle();
  EXPECT_TRUE(Quiet());
  Click(w->按钮_上一首);
  EXPECT_EQ(w->列表框1.CurrentSelection(), -1);
  Click(w->按钮_下一首);
  Click(w->按钮_下一首);
  Click(w->按钮_下一首);
  Click(w->按钮_下一首);  // past the last: the last again, from its beginning
  EXPECT_EQ(w->列表框1.CurrentSelection(), 2);
  EXPECT_EQ(SongName(), "c.mp3");
  ASSERT_TRUE(WaitUntil([&] { return !reports.empty(); }));
  EXPECT_EQ(reports.front(), 0);
}

TEST_F(Tracks, AnEmptyListPlaysNothing) {
  program.Write("目录.ini", "[配置]\r\n路径=" + program.Path() + "/none\r\n");
  LoadProgramWindow(program.Path());
  w = &MainWindow();
  w->标签1.Feedback = [this](int value, int) { reports.push_back(value); };
  Click(w->按钮_下一首);
  Click(w->按钮_上一首);
  Click(w->按钮_继续);
  Click(w->按钮_暂停);
  EXPECT_EQ(w->列表框1.CurrentSelection(), -1);
  EXPECT_TRUE(Quiet(800));
}

TEST_F(Tracks, AMissingFileShowsItsNameInSilence) {
  TempFolder other;
  MakeSong(other / "gone.mp3", ShortTone());
  AnswerFolderPicker(other.Path());
  Click(w->按钮_添加);
  std::filesystem::remove(other / "gone.mp3");
  Select(3);
  EXPECT_EQ(SongName(), "gone.mp3");
  EXPECT_TRUE(Quiet());
}

TEST_F(Tracks, NamesHoldingABackslashPlayTheirOwnFileAfterAnAddAndAfterAStart) {
  // A folder and songs whose names hold a backslash byte: a Linux name, a GBK name whose second
  // byte is 0x5C (淺), and the character the program shows such a backslash as. Beside them, the
  // file their backslashes would name as separators: an empty song that would end at once.
  TempFolder root;
  std::string folder = root.Folder("歌\\集");
  const std::vector<std::string> names = {"a\\b.mp3", "\x9C\x5C.mp3", "\xEF\x81\x9C.mp3"};
  for (const std::string& name : names) MakeSong(folder + "/" + name, ShortTone());
  std::filesystem::create_directories(root / "歌/集/a");
  root.Write("歌/集/a/b.mp3", "");
  // In reading order: 淺 before the private-use character, which Unicode's collation puts after
  // every script.
  auto expect_each_plays_its_own_file = [&](int first_row) {
    auto* list = static_cast<QListView*>(toolkit::WidgetOf(w->列表框1));
    for (int i = 0; i < 3; ++i) {
      int row = first_row + i;
      EXPECT_EQ(list->model()->index(row, 0).data().toString(),
                QString::fromUtf8(std::vector<const char*>{"a\\b.mp3", "淺.mp3", "\uF05C.mp3"}[i]));
      Settle();
      Select(row);
      ASSERT_TRUE(WaitForEnds(1)) << row;
      EXPECT_EQ(reports.front(), 0) << row << ": another file, without sound, was played";
    }
  };
  AnswerFolderPicker(folder);
  Click(w->按钮_添加);
  ASSERT_EQ(w->列表框1.ItemCount(), 6);
  expect_each_plays_its_own_file(3);
  // The stored folder lists the same songs at the next start.
  Load();
  ASSERT_EQ(w->列表框1.ItemCount(), 3);
  expect_each_plays_its_own_file(0);
}

TEST_F(Tracks, SongsOfAnEarlierFolderStillPlayAfterAnotherFolderIsAdded) {
  TempFolder other;
  MakeSong(other / "z.mp3", ShortTone());
  AnswerFolderPicker(other.Path());
  Click(w->按钮_添加);
  Select(0);  // reads the new folder into MusicFolder, yet a.mp3 plays from its own folder
  EXPECT_EQ(MusicFolder, other.Path());
  ASSERT_TRUE(WaitUntil([&] { return !reports.empty(); }));
  Select(3);
  EXPECT_EQ(SongName(), "z.mp3");
  ASSERT_TRUE(WaitUntil([&] { return Ends() >= 1 || reports.size() > 3; }));
}

TEST_F(Tracks, ASelectionEndsAPausedSongAndContinueThenDoesNothing) {
  Select(0);
  Click(w->按钮_暂停);
  Click(w->按钮_暂停);
  Select(1);
  EXPECT_EQ(SongName(), "b.mp3");
  // What the ended song had still queued (on a slow machine, its end) is not this test's.
  QCoreApplication::removePostedEvents(toolkit::WidgetOf(w->标签1));
  reports.clear();
  after_ends.clear();
  Click(w->按钮_继续);  // the new song plays already
  ASSERT_TRUE(WaitForEnds(1));
  EXPECT_EQ(after_ends.front().first, 2);  // b ended in order and c followed
}

TEST_F(Tracks, InOrderStopsAfterTheLastSongWithTheFirstSelected) {
  Select(2);
  ASSERT_TRUE(WaitForEnds(1));
  EXPECT_EQ(w->列表框1.CurrentSelection(), 0);
  EXPECT_EQ(SongName(), "a.mp3");
  EXPECT_TRUE(Quiet());
  Click(w->按钮_继续);  // nothing to continue
  EXPECT_TRUE(Quiet(800));
  EXPECT_EQ(Ends(), 1);
}

TEST_F(Tracks, LoopListWrapsToTheFirstSong) {
  Click(w->单选框_列表循环播放);
  Select(2);
  ASSERT_TRUE(WaitForEnds(1));
  EXPECT_EQ(after_ends.front(), std::make_pair(0, std::string("a.mp3")));
  ASSERT_TRUE(WaitUntil([&] { return reports.back() < 100; }));  // item 0 is playing
  EXPECT_EQ(w->透明标签_状态.Caption(), "当前播放模式为：列表循环播放");
}

TEST_F(Tracks, RepeatOneReadsTheFolderAgainAndRestartsTheSong) {
  Click(w->单选框_单曲循环播放);
  Select(1);
  program.Write("目录.ini", "[配置]\r\n路径=/elsewhere\r\n");
  ASSERT_TRUE(WaitForEnds(1));
  EXPECT_EQ(MusicFolder, "/elsewhere");  // read again by the repeat
  EXPECT_EQ(w->列表框1.CurrentSelection(), 1);
  ASSERT_TRUE(WaitForEnds(2));  // played again, from its own folder
  EXPECT_EQ(w->透明标签_状态.Caption(), "当前播放模式为：单曲循环播放");
}

TEST_F(Tracks, AModeChangedDuringASongDecidesAtItsEnd) {
  Select(2);
  // At once: the song's end is handled on this thread, so it cannot come before the change.
  Click(w->单选框_列表循环播放);
  ASSERT_TRUE(WaitForEnds(1));
  EXPECT_LT(reports.front(), 100) << "the song played";
  EXPECT_EQ(w->透明标签_状态.Caption(), "当前播放模式为：列表循环播放");
  EXPECT_EQ(after_ends.front().first, 0);
  ASSERT_TRUE(WaitUntil([&] { return reports.back() < 100; }));  // looped: item 0 plays
}

TEST_F(Tracks, APressOnTheSliderSeeksTheSelectedSong) {
  auto* slider = static_cast<QSlider*>(toolkit::WidgetOf(w->滑块条1));
  struct Case {
    int x, stored_low, stored_high;
  } cases[] = {{133, 49, 51}, {0, 1, 1}};
  for (const Case& c : cases) {
    // The short song may be over and the next one chosen by the time a case is done: each case
    // selects it again.
    Settle();
    Select(0);
    PressSlider(c.x);
    // The slider's own reaction stored the thumb's place and restarted the song there; a seek
    // keeps the name (looked at before the short song's end can be handled).
    EXPECT_EQ(SongName(), "a.mp3") << c.x;
    EXPECT_GE(w->滑块条1.Position(), c.stored_low) << c.x;
    EXPECT_LE(w->滑块条1.Position(), c.stored_high) << c.x;
    EXPECT_TRUE(ReportBetween(c.stored_low - 4, c.stored_high)) << c.x;
  }
  // At 266 and beyond (287 computes 107): the thumb at 100, the song over at once, and in
  // order the next one follows.
  for (int x : {266, 287}) {
    Settle();
    // In order: the next song, or after the last one the first, selected.
    int next = (w->列表框1.CurrentSelection() + 1) % w->列表框1.ItemCount();
    PressSlider(x);
    EXPECT_EQ(slider->value(), 100) << x;
    ASSERT_TRUE(WaitForEnds(1)) << x;
    ASSERT_TRUE(WaitUntil([&] { return w->列表框1.CurrentSelection() == next; })) << x;
  }
}

// A press at the slider's right end ends the song at once, and the mode's end of song follows
// as after any song: repeat one, and a loop over one song, start it again from its beginning.
TEST_F(Tracks, APressAtTheSlidersEndRepeatsASongThatIsRepeated) {
  TempFolder solo;
  MakeSong(solo / "solo.mp3", ShortTone());
  struct Case {
    const char* mode;
    toolkit::RadioBox& (*radio)(MainWindowControls&);
    std::string folder;
    int row;
  } cases[] = {
      {"repeat one",
       [](MainWindowControls& m) -> toolkit::RadioBox& { return m.单选框_单曲循环播放; },
       music->Path(), 1},
      {"loop over one song",
       [](MainWindowControls& m) -> toolkit::RadioBox& { return m.单选框_列表循环播放; },
       solo.Path(), 0},
  };
  for (const Case& c : cases) {
    program.Write("目录.ini", "[配置]\r\n路径=" + c.folder + "\r\n");
    LoadProgramWindow(program.Path());
    w = &MainWindow();
    w->标签1.Feedback = [this, handler = w->标签1.Feedback](int v, int e) {
      reports.push_back(v);
      handler(v, e);
    };
    Click(c.radio(*w));
    Select(c.row);
    ASSERT_TRUE(WaitUntil([&] { return !reports.empty(); })) << c.mode;
    Settle();
    PressSlider(287);
    ASSERT_TRUE(WaitForEnds(1)) << c.mode;
    EXPECT_TRUE(WaitUntil([&] {
      auto end = std::find(reports.begin(), reports.end(), 100);
      return std::find(end, reports.end(), 0) != reports.end();
    })) << c.mode
        << ": the song did not start again";
    EXPECT_EQ(w->列表框1.CurrentSelection(), c.row) << c.mode;
    Settle();
  }
}

TEST_F(Tracks, ADragRestartsTheSongAtEveryStep) {
  auto* slider = static_cast<QSlider*>(toolkit::WidgetOf(w->滑块条1));
  Select(0);
  ASSERT_TRUE(WaitUntil([&] { return !reports.empty(); }));
  w->滑块条1.SetPosition(10);
  int restarts = 0;
  auto seek = w->滑块条1.PositionChanged;
  w->滑块条1.PositionChanged = [&] {
    ++restarts;
    seek();
  };
  QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(30, 16));
  for (int x = 60; x <= 180; x += 40) QTest::mouseMove(slider, QPoint(x, 16));
  QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(180, 16));
  EXPECT_GE(restarts, 4);  // every step, and the release
  int at = slider->value();
  // The earlier restarts' reports may still arrive; the last restart plays on from `at`.
  QCoreApplication::sendPostedEvents();
  reports.clear();
  after_ends.clear();
  EXPECT_TRUE(ReportBetween(at - 4, at + 4)) << at;
}

TEST_F(Tracks, SongsWithoutSoundDoNotMakeThePlayerSpin) {
  TempFolder silent;
  for (const char* name : {"x.mp3", "y.mp3"}) silent.Write(name, "这不是歌曲");
  AnswerFolderPicker(silent.Path());
  Click(w->按钮_添加);
  Click(w->单选框_单曲循环播放);
  Select(3);
  ASSERT_TRUE(WaitForEnds(1));
  EXPECT_TRUE(Quiet(1000));
  EXPECT_EQ(Ends(), 1);  // not tried again and again
  // Loop: only silent songs in the list stop the loop once each has ended once.
  LoadProgramWindow(program.Path());  // the stored folder is now the silent one
  w = &MainWindow();
  w->标签1.Feedback = [this, handler = w->标签1.Feedback](int v, int e) {
    reports.push_back(v);
    handler(v, e);
  };
  reports.clear();
  after_ends.clear();
  Click(w->单选框_列表循环播放);
  Select(0);
  ASSERT_TRUE(WaitForEnds(2));
  EXPECT_TRUE(Quiet(1000));
  EXPECT_EQ(Ends(), 2);
  // A play the user starts gives the loop a fresh round: from the last song, round to the first.
  Select(1);
  ASSERT_TRUE(WaitForEnds(4));
  EXPECT_TRUE(Quiet(1000));
  EXPECT_EQ(Ends(), 4);
  EXPECT_EQ(w->列表框1.CurrentSelection(), 0);
}
