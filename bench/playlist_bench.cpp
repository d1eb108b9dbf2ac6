// Prints how long the start-up fill takes to list a folder of 10,000 and of 100,000 MP3 names
// into the playlist (real files, real window, offscreen).
#include <fcntl.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "playlist/playlist.h"
#include "playlist/playlist_texts.h"
#include "tests/support/program_window.h"
#include "tests/support/temp_folder.h"
#include "ui/main_window.h"

int main() {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  testing_support::TempFolder program;
  for (int count : {10000, 100000}) {
    testing_support::TempFolder music;
    for (int i = 0; i < count; ++i) {
      std::string name = music / ("歌曲 " + std::to_string(i) + ".mp3");
      close(open(name.c_str(), O_CREAT | O_WRONLY, 0644));
    }
    std::vector<double> times;
    for (int run = 0; run < 5; ++run) {
      testing_support::LoadProgramWindow(program.Path());
      MusicFolder = music.Path();
      QElapsedTimer timer;
      timer.start();
      LoadPlaylist();
      times.push_back(timer.nsecsElapsed() / 1e6);
      if (MainWindow().列表框1.ItemCount() != count) {
        std::fprintf(stderr, "listed %d of %d\n", MainWindow().列表框1.ItemCount(), count);
        return 1;
      }
    }
    std::sort(times.begin(), times.end());
    std::printf("list %d names: median %.1f ms, min %.1f ms (target %d ms)\n", count, times[2],
                times[0], count == 10000 ? 30 : 300);
  }
  return 0;
}
