// Prints how long the window's thread spends in PlayFile for files that would keep it waiting:
// a FIFO and a device named like songs, 200 MB of chained empty tags, a song with a 16 GB sparse
// tail (each stopped while it is being read), beside a plain song; and how long the sparse tail
// keeps the song "playing" after its sound.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/audio/playback_service.h"
#include "platform/toolkit/controls.h"
#include "tests/support/qt_helpers.h"
#include "tests/support/songs.h"
#include "tests/support/temp_folder.h"

namespace {

// Milliseconds spent in PlayFile(path) and in the PlayFile("") that ends it a moment later.
std::pair<double, double> PlayAndEnd(const std::string& path, toolkit::Label& label) {
  QElapsedTimer clock;
  clock.start();
  PlayFile(path, label);
  double start = clock.nsecsElapsed() / 1e6;
  QTest::qWait(100);  // into its reading
  clock.restart();
  PlayFile("", label);
  return {start, clock.nsecsElapsed() / 1e6};
}

}  // namespace

int main() {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  testing_support::TempFolder folder;
  std::string song = testing_support::MakeSong(folder / "song.mp3", testing_support::Tone(2.0));
  std::string fifo = folder / "fifo.mp3";
  mkfifo(fifo.c_str(), 0644);
  std::string device = folder / "device.mp3";
  symlink("/dev/zero", device.c_str());
  std::string tag("ID3\x03\0\0\0\0\0\0", 10), tags;
  for (int i = 0; i < 20 * 1024 * 1024; ++i) tags += tag;
  std::string chain = folder.Write("tags.mp3", tags);
  tags.clear();
  std::string tail = folder.Write("tail.mp3", testing_support::ReadWholeFile(song));
  if (truncate(tail.c_str(), off_t{16} << 30) != 0) std::perror("truncate");

  auto window = testing_support::BuildMainWindow();
  toolkit::Label& label = window->Get<toolkit::Label>("标签1");
  int reached = -1;
  label.Feedback = [&](int value, int) { reached = value; };
  std::printf(
      "PlayFile, then PlayFile(\"\") 100 ms later, on the window's thread (slowest of 5):\n");
  for (const auto& [name, path] :
       std::vector<std::pair<const char*, std::string>>{{"plain song", song},
                                                        {"FIFO", fifo},
                                                        {"device", device},
                                                        {"200 MB of empty tags", chain},
                                                        {"song with 16 GB sparse tail", tail}}) {
    double start = 0, end = 0;
    for (int i = 0; i < 5; ++i) {
      auto [s, e] = PlayAndEnd(path, label);
      start = std::max(start, s);
      end = std::max(end, e);
    }
    std::printf("  %-28s %7.2f ms to start, %7.2f ms to end\n", name, start, end);
  }
  QElapsedTimer clock;
  clock.start();
  reached = -1;
  PlayFile(tail, label);
  testing_support::WaitUntil([&] { return reached == 100; }, 600000);
  std::printf("a 2 s song with a 16 GB sparse tail ends after %.2f s\n", clock.elapsed() / 1000.0);
  PlayFile("", label);
  return 0;
}
