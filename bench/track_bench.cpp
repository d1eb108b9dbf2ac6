// Prints the time from a user's selection in the playlist to the first sample of that song
// written to the sound server, and from a press on the progress slider to the first sample at
// the new place: the real window with the program's handlers, events as Qt delivers them. Then the
// same for a 10-minute VBR song without a header, whose frames are walked beside its sound, with
// the time of a start at 50 % in a copy never played (walked first), and of the walk itself.
#include <fcntl.h>
#include <unistd.h>

#include <QListView>
#include <QSlider>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/first_write_probe.h"
#include "platform/audio/internal/frame_walk.h"
#include "platform/audio/playback_service.h"
#include "platform/toolkit/internal/control_access.h"
#include "tests/support/program_window.h"
#include "tests/support/qt_helpers.h"
#include "tests/support/songs.h"
#include "tests/support/temp_folder.h"
#include "ui/main_window.h"

namespace {
int64_t Now() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}
void Print(const char* what, const std::vector<double>& ms, const char* target) {
  std::printf("%s: median %.2f ms, max %.2f ms%s\n", what, Median(ms),
              *std::max_element(ms.begin(), ms.end()), target);
}

// A song file read as the playback reads it.
class FileBytes : public audio::ByteSource {
 public:
  explicit FileBytes(const std::string& path) : fd_(open(path.c_str(), O_RDONLY)) {}
  ~FileBytes() override {
    if (fd_ >= 0) close(fd_);
  }
  uint64_t Size() const override {
    off_t end = fd_ >= 0 ? lseek(fd_, 0, SEEK_END) : 0;
    return end > 0 ? static_cast<uint64_t>(end) : 0;
  }
  size_t Read(uint64_t offset, uint8_t* into, size_t length) const override {
    ssize_t n = pread(fd_, into, length, static_cast<off_t>(offset));
    return n > 0 ? static_cast<size_t>(n) : 0;
  }

 private:
  int fd_;
};
template <class Act>
double ToFirstSample(Act act) {
  bench::ResetFirstWrite();
  int64_t start = Now();
  act();
  testing_support::WaitUntil([] { return bench::FirstWriteTime() >= 0; }, 5000);
  return (bench::FirstWriteTime() - start) / 1e6;
}
}  // namespace

int main() {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  testing_support::TempFolder program, music;
  for (int i = 0; i < 4; ++i)
    testing_support::MakeSong(music / ("歌" + std::to_string(i) + ".mp3"),
                              {30.0, 44100, 2, [i](double) { return 300.0 + 100 * i; }, "-V 2"});
  program.Write("目录.ini", "[配置]\r\n路径=" + music.Path() + "\r\n");
  testing_support::LoadProgramWindow(program.Path());
  MainWindowControls& w = MainWindow();
  auto* list = static_cast<QListView*>(toolkit::WidgetOf(w.列表框1));
  auto* slider = static_cast<QSlider*>(toolkit::WidgetOf(w.滑块条1));
  // A click on the row, then a press on the slider's band, each timed to its first sample.
  auto select_then_seek = [&](int row, int run, std::vector<double>& select,
                              std::vector<double>& seek) {
    QPoint item = list->visualRect(list->model()->index(row, 0)).center();
    select.push_back(
        ToFirstSample([&] { QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, item); }));
    QTest::qWait(150);
    QPoint band(40 + (run * 37) % 220, 16);
    seek.push_back(ToFirstSample([&] {
      QTest::mousePress(slider, Qt::LeftButton, {}, band);
      QTest::mouseRelease(slider, Qt::LeftButton, {}, band);
    }));
    QTest::qWait(150);
  };
  std::vector<double> select, seek;
  for (int run = 0; run < 20; ++run) select_then_seek(run % 4, run, select, seek);
  PlayFile("", w.标签1);
  Print("selection to first sample", select, " (target 30 ms)");
  Print("slider press to first sample", seek, " (target 30 ms)");

  testing_support::TempFolder long_music;
  std::string song = testing_support::MakeSong(
      long_music / "十分钟.mp3",
      {600.0, 44100, 2, [](double t) { return 300.0 + 200.0 * std::sin(t / 5); }, "-V 2 -t"});
  const int row = w.列表框1.AddItem("十分钟.mp3");
  w.列表框1.SetItemFolder(row, long_music.Path());
  std::vector<double> long_select, long_seek, unwalked_seek, walk;
  for (int run = 0; run < 10; ++run) {
    select_then_seek(row, run, long_select, long_seek);
    // Another file of the same bytes: no walk of it is kept.
    std::string copy = long_music.Write("副本" + std::to_string(run) + ".mp3",
                                        testing_support::ReadWholeFile(song));
    unwalked_seek.push_back(ToFirstSample([&] { PlayFile(copy, 50, w.标签1); }));
    QTest::qWait(150);
    FileBytes bytes(song);
    int64_t start = Now();
    if (auto layout = audio::ScanStream(bytes)) audio::WalkFrames(bytes, *layout);
    walk.push_back((Now() - start) / 1e6);
  }
  PlayFile("", w.标签1);
  Print("10-minute VBR song without a header, selection to first sample", long_select,
        " (target 10 ms)");
  Print("its slider press to first sample (walk kept)", long_seek, "");
  Print("a start at 50 % in a copy never played (walked first)", unwalked_seek, "");
  Print("scan and walk of its frames", walk, "");
  return 0;
}
