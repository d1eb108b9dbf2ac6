// Prints how long one read of "目录.ini" takes (what every selection in the playlist costs) for
// files far past the size a read looks at, and for the slowest files within it; then the time a
// write takes to refuse a huge file, and the process's peak memory.
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "platform/files/profile_file.h"
#include "tests/support/temp_folder.h"

namespace {

constexpr off_t kGiB = off_t{1} << 30;
constexpr size_t kMiB = size_t{1} << 20;

// `mark`, then `line` repeated to `written` bytes, then a hole up to `size` bytes, then the key
// (in UTF-8). Written piece by piece, so that the peak memory printed is the reads'.
std::string MakeFile(const testing_support::TempFolder& folder, const char* name,
                     const std::string& mark, const std::string& line, size_t written, off_t size) {
  std::string path = folder / name;
  int fd = open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
  std::string piece;
  while (!line.empty() && piece.size() < kMiB) piece += line;
  bool ok = write(fd, mark.data(), mark.size()) >= 0;
  for (size_t done = mark.size(); ok && done < written; done += piece.size())
    ok = write(fd, piece.data(), std::min(piece.size(), written - done)) >= 0;
  std::string key = "\n[配置]\n路径=/after\n";
  off_t end = std::max<off_t>(size, lseek(fd, 0, SEEK_CUR));
  if (!ok || lseek(fd, end, SEEK_SET) < 0 || write(fd, key.data(), key.size()) < 0)
    std::perror(name);
  close(fd);
  return path;
}

double MedianMs(const std::function<void()>& run) {
  std::vector<double> times;
  for (int i = 0; i < 11; ++i) {
    QElapsedTimer timer;
    timer.start();
    run();
    times.push_back(timer.nsecsElapsed() / 1e6);
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

}  // namespace

int main() {
  testing_support::TempFolder folder;
  struct Case {
    const char* name;
    std::string path;
  } cases[] = {
      {"small file", MakeFile(folder, "small.ini", "", "", 0, 0)},
      {"2 GiB sparse file, no line break", MakeFile(folder, "sparse.ini", "", "", 0, 2 * kGiB)},
      {"2 GiB file opening with 64 MiB of comments",
       MakeFile(folder, "comments.ini", "", "; 注释\r\n", 64 * kMiB, 2 * kGiB)},
      {"200 MiB file opening with 64 MiB of blank lines",
       MakeFile(folder, "blank.ini", "", "\n", 64 * kMiB, 200 * static_cast<off_t>(kMiB))},
      {"1 MiB of GBK section lines", MakeFile(folder, "gbk.ini", "", "[\xC5\xE4]\n", kMiB - 64, 0)},
      {"1 MiB of UTF-16 blank lines",
       MakeFile(folder, "utf16.ini", "\xFF\xFE", std::string("\n\0", 2), kMiB - 64, 0)},
  };
  for (const Case& c : cases) {
    std::string value;
    double ms = MedianMs([&] { value = ReadProfileText(c.path, "配置", "路径", "<none>"); });
    std::printf("read, %s: median %.2f ms, gives %s (target 50 ms)\n", c.name, ms, value.c_str());
  }
  bool written = true;
  double ms = MedianMs([&] { written = WriteProfileText(cases[2].path, "配置", "路径", "/x"); });
  std::printf("write, %s: median %.2f ms, %s\n", cases[2].name, ms,
              written ? "written" : "refused");
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("peak memory: %ld KiB\n", usage.ru_maxrss);
  return 0;
}
