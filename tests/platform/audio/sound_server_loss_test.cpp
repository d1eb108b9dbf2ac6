// Without a sound server, or when it goes away during a song, songs go on silently at real
// speed; the next play finds the server again.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QTest>
#include <atomic>
#include <filesystem>
#include <functional>
#include <thread>

#include "platform/audio/playback_service.h"
#include "platform/mixer/sys_volume.h"
#include "platform/toolkit/controls.h"
#include "tests/support/qt_helpers.h"
#include "tests/support/songs.h"
#include "tests/support/sound_server.h"
#include "tests/support/temp_folder.h"

using namespace testing_support;

namespace {
size_t Threads() {
  return static_cast<size_t>(
      std::distance(std::filesystem::directory_iterator("/proc/self/task"), {}));
}

// The real window's playback, every report it sends kept, and songs in a folder of the test's
// own; the server it plays to is the test's to choose.
class SoundServerLoss : public testing::Test {
 protected:
  void SetUp() override {
    window = BuildMainWindow();
    label().Feedback = [this](int value, int) { values.push_back(value); };
  }
  void TearDown() override {
    if (window) PlayFile("", label());
  }
  toolkit::Label& label() { return window->Get<toolkit::Label>("标签1"); }
  // Clients reach the server at `address` from now on.
  static void Use(const std::string& address) { setenv("PULSE_SERVER", address.c_str(), 1); }

  TempFolder folder;
  std::unique_ptr<toolkit::Window> window;
  std::vector<int> values;
};
}  // namespace

TEST_F(SoundServerLoss, SongsGoOnSilentlyAtRealSpeedAndTheNextPlayReconnects) {
  PrivateSoundServer server;
  ASSERT_TRUE(server.Start());
  Use(server.Address());
  std::string song = MakeSong(folder / "three.mp3", Tone(3.0));

  // The server goes away while the song is still being written, or while it plays out the last
  // seconds it holds: either way the rest goes by silently and the song ends on time.
  struct Case {
    const char* name;
    double seconds;
  } cases[] = {{"lost while the song is written", 3.0}, {"lost while its end is played out", 1.5}};
  for (const Case& c : cases) {
    std::string played = MakeSong(folder / "song.mp3", Tone(c.seconds));
    if (&c != &cases[0]) {
      ASSERT_TRUE(server.Start()) << c.name;  // killed by the case before
    }
    values.clear();
    QElapsedTimer clock;
    clock.start();
    PlayFile(played, label());
    ASSERT_TRUE(WaitUntil([&] { return !values.empty(); })) << c.name;
    EXPECT_TRUE(WaitUntil([&] { return server.StreamSinks().size() == 1; }))
        << c.name << server.StreamSinks().size();
    server.Kill();
    ASSERT_TRUE(WaitUntil([&] { return values.back() == 100; }))
        << c.name << ": the song must still end";
    // The song took about its own length: real speed, neither stuck nor rushed.
    EXPECT_GT(clock.elapsed(), c.seconds * 1000 * 0.6) << c.name;
    EXPECT_LT(clock.elapsed(), c.seconds * 1000 + 4000) << c.name;
    EXPECT_EQ(std::count(values.begin(), values.end(), 100), 1) << c.name;
  }

  // No server at all: the same, silently.
  values.clear();
  QElapsedTimer clock;
  clock.start();
  PlayFile(song, label());
  ASSERT_TRUE(WaitUntil([&] { return !values.empty() && values.back() == 100; }));
  EXPECT_GT(clock.elapsed(), 2500);

  // The server is back: the next play uses it.
  ASSERT_TRUE(server.Start());
  values.clear();
  PlayFile(song, label());
  ASSERT_TRUE(WaitUntil([&] { return !values.empty() && values.back() >= 10; }));
  // A server just started may take its first stream a moment later (PipeWire's session manager).
  EXPECT_TRUE(WaitUntil([&] { return server.StreamSinks().size() == 1; }))
      << server.StreamSinks().size();
  PlayFile("", label());
  EXPECT_TRUE(WaitUntil([&] { return server.StreamSinks().empty(); })) << "ended means gone";
}

TEST_F(SoundServerLoss, ASongSoundsAgainWhenItsServerComesBackAfterACrashOrAStall) {
  PrivateSoundServer server;
  ASSERT_TRUE(server.Start());
  Use(server.Address());
  std::string song = MakeSong(folder / "ten.mp3", Tone(10.0));
  auto ended = [&] { return !values.empty() && values.back() == 100; };
  // The threads of a program that has played and stopped: its sound server's main loop is there.
  PlayFile(song, label());
  ASSERT_TRUE(WaitUntil([&] { return !values.empty(); }));
  PlayFile("", label());
  QTest::qWait(200);  // its last reports arrive, before the cases' own
  size_t threads = Threads();
  struct Case {
    const char* name;
    std::function<void()> fault, mend;
  } cases[] = {
      {"killed and started again", [&] { server.Kill(); }, [&] { ASSERT_TRUE(server.Start()); }},
      // Longer than an output waits on a server that takes nothing.
      {"stalled for 4 s", [&] { server.Freeze(); },
       [&] {
         QTest::qWait(4000);
         server.Thaw();
       }},
  };
  for (const Case& c : cases) {
    values.clear();
    PlayFile(song, label());
    ASSERT_TRUE(WaitUntil([&] { return !values.empty() && values.back() >= 5; })) << c.name;
    EXPECT_TRUE(WaitUntil([&] { return server.StreamSinks().size() == 1; })) << c.name;
    c.fault();
    int at_fault = values.back();
    ASSERT_TRUE(WaitUntil([&] { return values.back() >= at_fault + 5; }))
        << c.name << ": the song goes on";
    c.mend();
    // A stream of the song on the server again (the server may still be ending the old one).
    bool back = WaitUntil([&] { return !server.StreamSinks().empty() || ended(); });
    EXPECT_TRUE(back && !ended()) << c.name << ": the rest of the song stayed silent";
    ASSERT_TRUE(WaitUntil(ended)) << c.name;
    EXPECT_EQ(std::count(values.begin(), values.end(), 100), 1) << c.name;
    EXPECT_TRUE(std::is_sorted(values.begin(), values.end())) << c.name;
  }
  PlayFile("", label());
  // Nothing is left behind: no stream on the server, no thread in the program.
  EXPECT_TRUE(WaitUntil([&] { return server.StreamSinks().empty(); }))
      << server.StreamSinks().size() << " streams";
  EXPECT_TRUE(WaitUntil([&] { return Threads() <= threads; }))
      << Threads() << " threads, " << threads << " before";
}

namespace {
// A sound server that takes every connection and never answers, as a stopped daemon does.
class SilentServer {
 public:
  explicit SilentServer(const std::string& path) : address_("unix:" + path) {
    listening_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un where{};
    where.sun_family = AF_UNIX;
    std::snprintf(where.sun_path, sizeof where.sun_path, "%s", path.c_str());
    bound_ = bind(listening_, reinterpret_cast<sockaddr*>(&where), sizeof where) == 0 &&
             listen(listening_, 64) == 0;
    taker_ = std::thread([this] {
      while (!done_) {
        pollfd ready{listening_, POLLIN, 0};
        if (poll(&ready, 1, 50) > 0) {
          int client = accept(listening_, nullptr, nullptr);
          if (client >= 0) clients_.push_back(client);
        }
      }
    });
  }
  ~SilentServer() {
    done_ = true;
    taker_.join();
    for (int client : clients_) close(client);
    close(listening_);
  }
  bool Bound() const { return bound_; }
  const std::string& Address() const { return address_; }

 private:
  std::string address_;
  int listening_ = -1;
  bool bound_ = false;
  std::atomic<bool> done_ = false;
  std::vector<int> clients_;  // the taker's
  std::thread taker_;
};
}  // namespace

TEST_F(SoundServerLoss,
       AServerThatNeverAnswersLeavesSongsSilentAndTheVolumeAloneAndCrashesNothing) {
  SilentServer server(folder / "native");
  ASSERT_TRUE(server.Bound());
  Use(server.Address());
  std::string song = MakeSong(folder / "two.mp3", Tone(2.0));
  SysVolume volume("系统音量1");
  // While the song's playback waits for the server, the volume waits too, and gives up first;
  // and the other way round.
  for (int round = 0; round < 3; ++round) {
    values.clear();
    PlayFile(song, label());
    for (int touch = 0; touch < 4; ++touch) {
      EXPECT_EQ(volume.OpenLine(4), 0);
      EXPECT_EQ(volume.SetVolume(100, 100), 0);
      QTest::qWait(150);
    }
    ASSERT_TRUE(WaitUntil([&] { return !values.empty() && values.back() == 100; })) << round;
    EXPECT_EQ(std::count(values.begin(), values.end(), 100), 1) << round;
  }
  PlayFile("", label());
}

// The socket that clients reach leads to another server from now on (a server restarted while
// the old one still hangs, as a service manager may do): a link, turned to the new one's socket.
namespace {
void Lead(const std::string& link, const std::string& socket) {
  std::string turned = link + ".new";
  std::filesystem::remove(turned);
  std::filesystem::create_symlink(socket, turned);
  std::filesystem::rename(turned, link);
}
std::string SocketOf(const std::string& address) {
  return address.substr(std::string("unix:").size());
}
}  // namespace

TEST_F(SoundServerLoss, ASongGoesToTheServerThatTookTheSocketOfOneThatHangs) {
  PrivateSoundServer replacement;
  ASSERT_TRUE(replacement.Start());
  std::string song = MakeSong(folder / "twenty.mp3", Tone(20.0));
  const std::string link = folder / "server";
  Use("unix:" + link);
  struct Case {
    const char* name;
    // Makes the server the song first meets at the link and makes it hang; yields it (to be let
    // go at the end of the case), or nothing.
    std::function<std::shared_ptr<void>()> hung;
  } cases[] = {
      // A server that answered, then stopped answering: the song's connection stays open to it.
      {"a server that stopped",
       [&]() -> std::shared_ptr<void> {
         auto server = std::make_shared<PrivateSoundServer>();
         if (!server->Start()) return nullptr;
         Lead(link, SocketOf(server->Address()));
         values.clear();
         PlayFile(song, label());
         if (!WaitUntil([&] { return server->StreamSinks().size() == 1; })) return nullptr;
         server->Freeze();
         return server;
       }},
      // A listener that takes connections and never answers, keeping them.
      {"a listener that never answers",
       [&]() -> std::shared_ptr<void> {
         auto server = std::make_shared<SilentServer>(folder / "silent");
         if (!server->Bound()) return nullptr;
         Lead(link, folder / "silent");
         values.clear();
         PlayFile(song, label());
         return server;
       }},
  };
  for (const Case& c : cases) {
    std::shared_ptr<void> hung = c.hung();
    ASSERT_TRUE(hung) << c.name;
    ASSERT_TRUE(WaitUntil([&] { return !values.empty() && values.back() >= 5; })) << c.name;
    Lead(link, SocketOf(replacement.Address()));
    // Within a few seconds (a connection that is never answered is given that long), well before
    // the song's end.
    EXPECT_TRUE(WaitUntil([&] { return replacement.StreamSinks().size() == 1; }, 15000))
        << c.name << ": the song never reached the server at its socket";
    PlayFile("", label());
    EXPECT_TRUE(WaitUntil([&] { return replacement.StreamSinks().empty(); })) << c.name;
  }
}
