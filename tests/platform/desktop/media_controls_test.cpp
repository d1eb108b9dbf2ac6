// The window's media controls on the bench's session bus, called from a connection of a
// desktop's own, as a media key or a player applet calls them.
#include "platform/desktop/media_controls.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusReply>
#include <QElapsedTimer>
#include <QSlider>
#include <QTest>
#include <limits>

#include "app/entry_routine.h"
#include "platform/audio/internal/playback_status.h"
#include "platform/audio/playback_service.h"
#include "platform/toolkit/internal/control_access.h"
#include "platform/toolkit/window.h"
#include "tests/support/program_window.h"
#include "tests/support/qt_helpers.h"
#include "tests/support/songs.h"
#include "tests/support/temp_folder.h"
#include "ui/main_window.h"

using namespace testing_support;

namespace {

// A call to the player `service`'s object from the desktop's connection `bus`, as a media key or
// a player applet makes it; waits for its answer.
QDBusMessage CallPlayer(QDBusConnection& bus, const QString& service, const QString& interface,
                        const QString& method, const QVariantList& arguments) {
  auto call = QDBusMessage::createMethodCall(service, "/org/mpris/MediaPlayer2", interface, method);
  call.setArguments(arguments);
  QDBusPendingCall pending = bus.asyncCall(call, 120000);
  WaitUntil([&] { return pending.isFinished(); }, 120000);
  return pending.isFinished() ? pending.reply() : QDBusMessage();
}

class MediaControlsOnTheBus : public testing::Test {
 protected:
  void SetUp() override {
    // The player's name on the bus is the program's own.
    UseResources(TazmelResources());
    window = ShowMainWindow();
    if (!QDBusConnection::sessionBus().isConnected())
      GTEST_SKIP() << "needs the bench's session bus";
    MediaControls controls;
    controls.pause = [this] { ++pauses; };
    OfferMediaControls(*window, controls);
    ours = QDBusConnection::sessionBus().baseService();
  }
  // A call to the player's object from the desktop's connection; waits for its answer.
  QDBusMessage Call(const QString& interface, const QString& method,
                    const QVariantList& arguments = {}) {
    return CallPlayer(desktop, ours, interface, method, arguments);
  }
  QDBusMessage Status() {
    return Call("org.freedesktop.DBus.Properties", "Get",
                {"org.mpris.MediaPlayer2.Player", "PlaybackStatus"});
  }

  std::unique_ptr<toolkit::Window> window;
  QDBusConnection desktop = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "desktop");
  QString ours;
  int pauses = 0;
};

}  // namespace

// One call with an argument far bigger than anything the player uses (a 64 MiB and a 127 MiB
// address to open): it is answered, and so is every call after it; the window then ends at once.
TEST_F(MediaControlsOnTheBus, AHugeCallLeavesTheControlsAnsweringAndTheEndQuick) {
  for (int mib : {64, 127}) {
    QDBusMessage opened =
        Call("org.mpris.MediaPlayer2.Player", "OpenUri", {QString(mib << 20, QChar('a'))});
    EXPECT_EQ(opened.type(), QDBusMessage::ReplyMessage)
        << mib << " MiB: " << opened.errorMessage().toStdString();
    for (int i = 0; i < 3; ++i) {
      QDBusMessage status = Status();
      ASSERT_EQ(status.type(), QDBusMessage::ReplyMessage)
          << "after " << mib << " MiB: " << status.errorMessage().toStdString();
    }
  }
  EXPECT_EQ(Call("org.mpris.MediaPlayer2.Player", "Pause").type(), QDBusMessage::ReplyMessage);
  EXPECT_EQ(pauses, 1);
  QElapsedTimer ending;
  ending.start();
  toolkit::WidgetOf(*window)->close();
  EXPECT_LT(ending.elapsed(), 10000) << "the end waited on the bus";
  std::printf("the window ended %lld ms after the close request\n",
              static_cast<long long>(ending.elapsed()));
}

// The player opens no file it is given: it promises to open none.
TEST_F(MediaControlsOnTheBus, PromisesToOpenNoFile) {
  for (const char* property : {"SupportedMimeTypes", "SupportedUriSchemes"}) {
    QDBusMessage reply =
        Call("org.freedesktop.DBus.Properties", "Get", {"org.mpris.MediaPlayer2", property});
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << property;
    EXPECT_EQ(qdbus_cast<QStringList>(reply.arguments().first().value<QDBusVariant>().variant()),
              QStringList())
        << property;
  }
}

namespace {

// Where the Seeked signals said the song went, in microseconds.
class SeekedSignals : public QObject {
  Q_OBJECT
 public:
  std::vector<qlonglong> places;
 public slots:
  void Seeked(qlonglong place) { places.push_back(place); }
};

// The program's own controls, as its window offers them, with its songs playing: one tagged by a
// Windows tagger (GBK in frames that claim ISO-8859-1), one without tags, and last one of the
// first one's name from another folder, with an artist of its own.
class ProgramOnTheBus : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    music = new TempFolder;
    MakeSong(*music / "a.mp3", Tone(10));
    PrependTag(*music / "a.mp3", Id3v2TextTag({{"TIT2", "\xc7\xe7\xcc\xec"},          // 晴天
                                               {"TPE1", "\xd6\xdc\xbd\xdc\xc2\xd7"},  // 周杰伦
                                               {"TALB", "\xd2\xb6\xbb\xdd\xc3\xc0"},  // 叶惠美
                                               {"TRCK", "3/10"}}));
    MakeSong(*music / "b.mp3", Tone(10, 660));
    other = new TempFolder;
    MakeSong(*other / "a.mp3", Tone(10, 880));
    PrependTag(*other / "a.mp3", Id3v2TextTag({{"TPE1", "\xd2\xd2"}}));  // 乙
    program = new TempFolder;
  }
  static void TearDownTestSuite() {
    delete music;
    delete other;
    delete program;
  }

  // One window for the suite, as the program has: a window loaded later would find the bus's
  // object path still held by the one before.
  void SetUp() override {
    if (!QDBusConnection::sessionBus().isConnected())
      GTEST_SKIP() << "needs the bench's session bus";
    if (!w) {
      program->Write("目录.ini", "[配置]\r\n路径=" + music->Path() + "\r\n");
      LoadProgramWindow(program->Path());
      w = &MainWindow();
      w->列表框1.SetItemFolder(w->列表框1.AddItem("a.mp3"), other->Path());
    }
    ours = QDBusConnection::sessionBus().baseService();
  }
  void TearDown() override {
    if (w) PlayFile("", w->标签1);
  }

  void Select(int row) { ClickRow(w->列表框1, row); }
  QDBusMessage Call(const QString& method, const QVariantList& arguments = {},
                    const QString& interface = "org.mpris.MediaPlayer2.Player") {
    return CallPlayer(desktop, ours, interface, method, arguments);
  }
  QVariant Property(const QString& name) {
    QDBusMessage reply =
        Call("Get", {"org.mpris.MediaPlayer2.Player", name}, "org.freedesktop.DBus.Properties");
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
    return reply.arguments().first().value<QDBusVariant>().variant();
  }
  QVariantMap Metadata() { return qdbus_cast<QVariantMap>(Property("Metadata")); }
  QString Title() { return Metadata().value("xesam:title").toString(); }
  QString Artist() { return qdbus_cast<QStringList>(Metadata().value("xesam:artist")).value(0); }
  QString Track() { return qdbus_cast<QDBusObjectPath>(Metadata().value("mpris:trackid")).path(); }
  int Thumb() { return static_cast<QSlider*>(toolkit::WidgetOf(w->滑块条1))->value(); }

  static inline TempFolder *music = nullptr, *other = nullptr, *program = nullptr;
  static inline MainWindowControls* w = nullptr;
  QDBusConnection desktop = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "desktop");
  QString ours;
};

}  // namespace

// The tags' text, GBK read as the Chinese it is; the next song, without tags, shows its name
// and none of the first song's tags.
TEST_F(ProgramOnTheBus, MetadataCarriesTheTagsOfThePlayingSongOnly) {
  Select(0);
  ASSERT_TRUE(WaitUntil([&] { return Metadata().contains("xesam:artist"); }, 60000))
      << Title().toStdString();
  QVariantMap tagged = Metadata();
  EXPECT_EQ(tagged.value("xesam:title").toString(), QString("晴天"));
  EXPECT_EQ(qdbus_cast<QStringList>(tagged.value("xesam:artist")), QStringList{"周杰伦"});
  EXPECT_EQ(tagged.value("xesam:album").toString(), QString("叶惠美"));
  EXPECT_EQ(tagged.value("xesam:trackNumber").toInt(), 3);
  EXPECT_NEAR(tagged.value("mpris:length").toLongLong(), 10'000'000, 100'000);
  EXPECT_EQ(w->透明标签_歌曲名.Caption(), "a.mp3") << "the window keeps the file's name";

  Select(1);
  ASSERT_TRUE(WaitUntil([&] { return Title() == "b.mp3"; }, 60000)) << Title().toStdString();
  // Long enough for the second song's tags to have been read: its sound has been heard.
  ASSERT_TRUE(WaitUntil([&] { return Property("Position").toLongLong() > 1'500'000; }, 60000));
  QVariantMap untagged = Metadata();
  EXPECT_EQ(untagged.value("xesam:title").toString(), QString("b.mp3"));
  for (const char* key : {"xesam:artist", "xesam:album", "xesam:trackNumber"})
    EXPECT_FALSE(untagged.contains(key)) << key;
}

// Songs of one name from two folders are two tracks: the second shows none of the first's tags.
TEST_F(ProgramOnTheBus, ASongOfTheSameNameFromAnotherFolderIsAnotherTrack) {
  Select(0);
  ASSERT_TRUE(WaitUntil([&] { return Metadata().contains("xesam:artist"); }, 60000));
  const QString first = Track();
  Select(2);
  ASSERT_TRUE(WaitUntil([&] { return Track() != first; }, 60000)) << "one track id for both";
  EXPECT_NE(Artist(), QString("周杰伦")) << "the first song's tags stayed";
  EXPECT_TRUE(WaitUntil([&] { return Artist() == "乙"; }, 60000)) << Artist().toStdString();
}

// The place moves on with what is heard between the server's reports, about a second apart:
// two readings a fifth of a second apart differ (most of the time, on a busy machine).
TEST_F(ProgramOnTheBus, PositionMovesOnBetweenTheServersReports) {
  Select(1);
  ASSERT_TRUE(WaitUntil([&] { return Property("Position").toLongLong() > 300'000; }, 60000));
  int moved = 0;
  for (int i = 0; i < 5; ++i) {
    const qlonglong first = Property("Position").toLongLong();
    QTest::qWait(200);
    const qlonglong second = Property("Position").toLongLong();
    EXPECT_GE(second, first) << "the place went back";
    if (second > first) ++moved;
  }
  EXPECT_GE(moved, 3);
}

// SetPosition and Seek move the slider as the user would, the song is heard from there, and the
// desktop is told where it went; a track id that is not the current one changes nothing.
TEST_F(ProgramOnTheBus, SeeksMoveTheSliderAndAreToldAsSeeked) {
  SeekedSignals seeked;
  ASSERT_TRUE(desktop.connect(ours, "/org/mpris/MediaPlayer2", "org.mpris.MediaPlayer2.Player",
                              "Seeked", &seeked, SLOT(Seeked(qlonglong))));
  Select(2);  // the last song: at its end, nothing follows
  ASSERT_TRUE(WaitUntil([&] { return Metadata().value("mpris:length").toLongLong() > 0; }, 60000));
  ASSERT_TRUE(WaitUntil([&] { return Property("Position").toLongLong() > 300'000; }, 60000));
  QVariant track = Metadata().value("mpris:trackid");
  EXPECT_TRUE(Property("CanSeek").toBool());
  // The same song played again from its start, as the suite's order may have it, is a jump the
  // desktop is told of too: only what comes after the song is under way counts.
  const size_t before = seeked.places.size();

  Call("SetPosition", {QVariant::fromValue(QDBusObjectPath("/other/track")), 6'000'000LL});
  QTest::qWait(300);
  EXPECT_LT(Thumb(), 50) << "a seek on another track moved the slider";
  EXPECT_EQ(seeked.places.size(), before);

  Call("SetPosition", {track, 6'000'000LL});
  EXPECT_TRUE(WaitUntil([&] { return Thumb() >= 60 && Thumb() < 75; }, 60000)) << Thumb();
  ASSERT_TRUE(WaitUntil([&] { return seeked.places.size() > before; }, 60000));
  EXPECT_GE(seeked.places[before], 5'900'000);
  EXPECT_LT(seeked.places[before], 8'000'000);
  EXPECT_GE(Property("Position").toLongLong(), 5'900'000);

  // Back 4 s from about 6: the slider goes to about 20 to 30 percent.
  Call("Seek", {-4'000'000LL});
  EXPECT_TRUE(WaitUntil([&] { return seeked.places.size() > before + 1; }, 60000));
  EXPECT_TRUE(WaitUntil([&] { return Thumb() >= 20 && Thumb() < 45; }, 60000)) << Thumb();

  // Within the first percent: held at 1 percent, not 0.
  Call("SetPosition", {track, 20'000LL});
  EXPECT_TRUE(WaitUntil([&] { return seeked.places.size() > before + 2; }, 60000));
  EXPECT_GE(seeked.places.back(), 50'000);  // 1 percent is some 100 ms, to whole frames
  EXPECT_LT(seeked.places.back(), 2'000'000);

  // A step on shorter than a percent goes on, not back to the start of its percent.
  const qlonglong place = Property("Position").toLongLong();
  Call("Seek", {1'000LL});
  ASSERT_TRUE(WaitUntil([&] { return seeked.places.size() > before + 3; }, 60000));
  // The new start is told to whole frames (26 ms), which may fall a little short of the place.
  EXPECT_GE(seeked.places.back() + 27'000, place) << "a step on went back";

  // The largest and smallest places a desktop can send: held to the song, with no overflow.
  const qlonglong most = std::numeric_limits<qlonglong>::max();
  const qlonglong least = std::numeric_limits<qlonglong>::min();
  Call("SetPosition", {track, 5'000'000LL});
  ASSERT_TRUE(WaitUntil([&] { return Thumb() >= 50 && Thumb() < 75; }, 60000)) << Thumb();
  Call("Seek", {least});
  EXPECT_TRUE(WaitUntil([&] { return Thumb() <= 10; }, 60000)) << Thumb();
  EXPECT_TRUE(WaitUntil([&] { return seeked.places.back() < 2'000'000; }, 60000));
  // A place outside the song is no place: nothing happens. The Seeked of the place inside is
  // waited for first (it comes once the new start's first report does, after any earlier one).
  Call("SetPosition", {track, 5'000'000LL});
  ASSERT_TRUE(WaitUntil([&] { return Thumb() >= 50 && Thumb() < 75; }, 60000)) << Thumb();
  ASSERT_TRUE(WaitUntil([&] { return !seeked.places.empty() && seeked.places.back() >= 4'900'000; },
                        60000));
  const size_t told = seeked.places.size();
  for (qlonglong outside : {least, -1LL, 10'500'000LL, most}) {
    Call("SetPosition", {track, outside});
    EXPECT_GE(Thumb(), 50) << outside;
  }
  EXPECT_EQ(Property("PlaybackStatus").toString(), QString("Playing"));
  EXPECT_EQ(seeked.places.size(), told);
  // The end: the song is over there.
  Call("Seek", {most});
  EXPECT_TRUE(WaitUntil([&] { return Thumb() >= 99; }, 60000)) << Thumb();

  // Over, and the last of the list: the player stops with the first song selected. The bus shows
  // what the window shows, and nothing of the song that ended; a seek has nothing to seek in.
  ASSERT_TRUE(WaitUntil([&] { return Property("PlaybackStatus").toString() == "Stopped"; }, 60000));
  ASSERT_TRUE(WaitUntil([&] { return Title() == "a.mp3" && Artist().isEmpty(); }, 60000))
      << Title().toStdString() << " by " << Artist().toStdString();
  EXPECT_FALSE(Metadata().contains("mpris:length"));
  const int thumb = Thumb();
  Call("SetPosition", {Metadata().value("mpris:trackid"), 5'000'000LL});
  EXPECT_EQ(Property("PlaybackStatus").toString(), QString("Stopped"));
  EXPECT_EQ(Thumb(), thumb);
}

// One seek from the desktop is one move of the slider by the user: one PositionChanged, and the
// song starts once more, also when the place is where the thumb already stands.
TEST_F(ProgramOnTheBus, ADesktopSeekStartsTheSongOnce) {
  Select(1);
  ASSERT_TRUE(WaitUntil([&] { return Metadata().value("mpris:length").toLongLong() > 0; }, 60000));
  const QVariant track = Metadata().value("mpris:trackid");
  const auto command = w->滑块条1.PositionChanged;
  int moves = 0;
  w->滑块条1.PositionChanged = [&] {
    ++moves;
    command();
  };
  const std::pair<QString, QVariantList> seeks[] = {{"SetPosition", {track, 5'000'000LL}},
                                                    {"SetPosition", {track, 5'000'000LL}},
                                                    {"Seek", {1'000'000LL}},
                                                    {"Seek", {-3'000'000LL}}};
  for (const auto& [method, arguments] : seeks) {
    // Under way, its place known: a step goes from there.
    ASSERT_TRUE(WaitUntil([&] { return Property("Position").toLongLong() > 1'000'000; }, 60000));
    moves = 0;
    const uint64_t started = PlaybacksStarted();
    EXPECT_EQ(Call(method, arguments).type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(moves, 1) << method.toStdString() << " " << arguments.last().toLongLong();
    EXPECT_EQ(PlaybacksStarted(), started + 1) << method.toStdString();
  }
  w->滑块条1.PositionChanged = command;
}

#include "media_controls_test.moc"

// A VBR song without a header: the desktop is told its length as its frames have it, once they
// have been walked beside its sound. Declared after the tests of the first songs: it adds one.
TEST_F(ProgramOnTheBus, TheLengthOfAVbrSongWithoutAHeaderIsItsFrames) {
  TempFolder folder;
  MakeSong(folder / "vbr.mp3",
           Song{10.0, 44100, 2, [](double t) { return 200.0 + 150.0 * t; }, "-V 2 -t"});
  const int row = w->列表框1.AddItem("vbr.mp3");
  w->列表框1.SetItemFolder(row, folder.Path());
  Select(row);
  ASSERT_TRUE(WaitUntil([&] { return Title() == "vbr.mp3"; }, 60000));
  const qlonglong frames = 384 * 1152 * 1'000'000LL / 44100;  // lame's 384 frames
  EXPECT_TRUE(WaitUntil(
      [&] { return std::llabs(Metadata().value("mpris:length").toLongLong() - frames) < 300'000; },
      60000))
      << Metadata().value("mpris:length").toLongLong();
  PlayFile("", w->标签1);
}

// A step back within the first percent (ten seconds of this song) would land ahead, at the first
// percent: it does nothing. Declared last: it adds a song to the list.
TEST_F(ProgramOnTheBus, AStepBackNeverGoesForward) {
  TempFolder long_song;
  MakeSong(long_song / "long.mp3", Song{.seconds = 1000, .rate = 8000, .channels = 1});
  const int row = w->列表框1.AddItem("long.mp3");
  w->列表框1.SetItemFolder(row, long_song.Path());
  Select(row);
  ASSERT_TRUE(WaitUntil([&] { return Title() == "long.mp3"; }, 60000));
  ASSERT_TRUE(WaitUntil([&] { return Property("Position").toLongLong() > 200'000; }, 60000));
  const uint64_t started = PlaybacksStarted();
  Call("Seek", {-5'000'000LL});
  EXPECT_EQ(PlaybacksStarted(), started) << "the song started again";
  EXPECT_LT(Property("Position").toLongLong(), 9'000'000);
  PlayFile("", w->标签1);
}
