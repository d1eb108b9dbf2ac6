// Prints how long the start-up fill takes to list a folder of 10,000 and of 100,000 MP3 names
// into the playlist (real files, real window, offscreen): names of one pattern, and names as a
// Chinese collection mixes them (simplified and traditional characters, GBK names from Windows
// archives, Latin letters with and without accents, numbers).
#include <fcntl.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "playlist/playlist.h"
#include "playlist/playlist_texts.h"
#include "tests/support/program_window.h"
#include "tests/support/temp_folder.h"
#include "ui/main_window.h"

namespace {

std::string PatternName(int i) { return "歌曲 " + std::to_string(i) + ".mp3"; }

// 周杰伦, 劉德華 and 晴天 in GBK, as names from Windows archives come.
constexpr const char* kJayChouGbk = "\xd6\xdc\xbd\xdc\xc2\xd7";
constexpr const char* kLiuDeHuaGbk = "\x84\xa2\xb5\xc2\xc8\x41";
constexpr const char* kQingTianGbk = "\xc7\xe7\xcc\xec";

std::string MixedName(int i) {
  static const char* const kArtists[] = {"周杰伦", "周杰倫",    "劉德華",    "张学友",
                                         "鄧麗君", "陈奕迅",    "陳奕迅",    "王菲",
                                         "Beyond", "Björk",     "F.I.R.",    "the Beatles",
                                         "五月天", "Sigur Rós", kJayChouGbk, kLiuDeHuaGbk};
  static const char* const kTitles[] = {"晴天",           "七里香", "稻香", "Love", "Yesterday",
                                        "月亮代表我的心", "吻別",   "Café", "倔強", kQingTianGbk};
  const size_t artists = std::size(kArtists), titles = std::size(kTitles);
  const auto n = static_cast<size_t>(i);
  return std::string(kArtists[n % artists]) + " - " + kTitles[(n / artists) % titles] + " " +
         std::to_string(i) + ".mp3";
}

}  // namespace

int main() {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  testing_support::TempFolder program;
  const struct {
    const char* what;
    std::string (*name)(int);
  } kinds[] = {{"names", PatternName}, {"mixed names", MixedName}};
  for (const auto& kind : kinds) {
    for (int count : {10000, 100000}) {
      testing_support::TempFolder music;
      for (int i = 0; i < count; ++i) {
        std::string name = music / kind.name(i);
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
      std::printf("list %d %s: median %.1f ms, min %.1f ms (target %d ms)\n", count, kind.what,
                  times[2], times[0], count == 10000 ? 30 : 300);
    }
  }
  return 0;
}
