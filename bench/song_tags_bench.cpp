// Prints how long reading a song's tags takes on the playback thread once its first second of
// sound is written, for songs as Chinese collections have them: GBK in ID3v2.3 and in ID3v1, a
// 16 MB cover before the text (in v2.3, and in v2.4 with sizes as the standard has them and as
// some writers put them), and no tag at all; then how many bytes a read asked of the file,
// and the heap the reads left behind (nothing of a cover may stay).
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/audio/internal/song_tags.h"
#include "tests/support/songs.h"
#include "tests/support/temp_folder.h"

namespace {

using testing_support::TempFolder;

// The file's bytes, counting what is read of them.
class CountingSource : public audio::ByteSource {
 public:
  explicit CountingSource(int fd) : fd_(fd), size_(static_cast<uint64_t>(lseek(fd, 0, SEEK_END))) {}
  uint64_t Size() const override { return size_; }
  size_t Read(uint64_t offset, uint8_t* into, size_t length) const override {
    ssize_t n = pread(fd_, into, length, static_cast<off_t>(offset));
    read_ += n > 0 ? static_cast<size_t>(n) : 0;
    return n > 0 ? static_cast<size_t>(n) : 0;
  }
  size_t BytesRead() const { return read_; }

 private:
  int fd_;
  uint64_t size_;
  mutable size_t read_ = 0;
};

// An ID3v2.4 tag of frames (name, body), their sizes syncsafe or, as some writers put them, plain.
std::string Id3v24Tag(const std::vector<std::pair<std::string, std::string>>& frames, bool plain) {
  auto number = [](uint32_t value, int bits) {
    std::string bytes;
    for (int shift = 3 * bits; shift >= 0; shift -= bits)
      bytes.push_back(static_cast<char>((value >> shift) & ((1u << bits) - 1)));
    return bytes;
  };
  std::string all;
  for (const auto& [name, body] : frames)
    all += name + number(static_cast<uint32_t>(body.size()), plain ? 8 : 7) + std::string(2, '\0') +
           body;
  return std::string("ID3\x04\0\0", 6) + number(static_cast<uint32_t>(all.size()), 7) + all;
}

}  // namespace

int main(int argc, char** argv) {
  const int reads = argc > 1 ? std::atoi(argv[1]) : 201;
  TempFolder folder;
  const std::string gbk_tag = testing_support::Id3v2TextTag({{"TIT2", "\xc7\xe7\xcc\xec"},
                                                             {"TPE1", "\xd6\xdc\xbd\xdc\xc2\xd7"},
                                                             {"TALB", "\xd2\xb6\xbb\xdd\xc3\xc0"},
                                                             {"TRCK", "3"}});
  std::string id3v1 = std::string("TAG") + "\xc7\xe7\xcc\xec" + std::string(26, '\0') +
                      "\xd6\xdc\xbd\xdc\xc2\xd7" + std::string(24, '\0') + std::string(30, '\0') +
                      "2003" + std::string(28, '\0') + '\0' + '\3' + '\xff';
  struct Case {
    const char* what;
    std::string path;
  } cases[] = {
      {"GBK in ID3v2.3", folder / "v2.mp3"},
      {"GBK in ID3v1", folder / "v1.mp3"},
      {"16 MB cover, then GBK text", folder / "cover.mp3"},
      {"v2.4: 16 MB cover, UTF-8", folder / "cover24.mp3"},
      {"v2.4 the same, sizes plain", folder / "plain24.mp3"},
      {"no tag", folder / "none.mp3"},
  };
  for (Case& c : cases) testing_support::MakeSong(c.path, testing_support::Tone(5));
  testing_support::PrependTag(cases[0].path, gbk_tag);
  {
    int fd = open(cases[1].path.c_str(), O_WRONLY | O_APPEND);
    if (write(fd, id3v1.data(), id3v1.size()) < 0) std::perror("id3v1");
    close(fd);
  }
  // The cover first, as taggers put it, then the text frames: all of it is skipped unread.
  std::string cover = std::string("image/jpeg\0\x03\0", 13) + std::string(16 << 20, '\xd8');
  testing_support::PrependTag(
      cases[2].path,
      testing_support::Id3v2TextTag(
          {{"APIC", cover}, {"TIT2", "\xc7\xe7\xcc\xec"}, {"TPE1", "\xd6\xdc\xbd\xdc\xc2\xd7"}}));
  // The same in v2.4, whose frame sizes are read both ways before the frames are.
  const std::vector<std::pair<std::string, std::string>> frames24 = {
      {"APIC", '\0' + cover}, {"TIT2", "\x03晴天"}, {"TPE1", "\x03周杰伦"}};
  testing_support::PrependTag(cases[3].path, Id3v24Tag(frames24, false));
  testing_support::PrependTag(cases[4].path, Id3v24Tag(frames24, true));

  // One read of each first: the system's converter tables are loaded once per process.
  for (const Case& c : cases) {
    int fd = open(c.path.c_str(), O_RDONLY);
    audio::ReadSongTags(fd);
    close(fd);
  }
  struct mallinfo2 before = mallinfo2();
  for (const Case& c : cases) {
    int fd = open(c.path.c_str(), O_RDONLY);
    std::vector<double> times;
    size_t bytes = 0;
    audio::SongTags tags;
    for (int i = 0; i < reads; ++i) {
      CountingSource source(fd);
      QElapsedTimer timer;
      timer.start();
      tags = audio::ReadSongTags(source);
      times.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e3);
      bytes = source.BytesRead();
    }
    close(fd);
    std::sort(times.begin(), times.end());
    std::printf(
        "%-28s median %6.1f us, max %7.1f us, %6zu bytes read; title \"%s\", artist \"%s\"\n",
        c.what, times[times.size() / 2], times.back(), bytes, tags.title.c_str(),
        tags.artist.c_str());
  }
  struct mallinfo2 after = mallinfo2();
  std::printf("heap in use after %d more reads: %+zd bytes\n", 6 * reads,
              static_cast<ssize_t>(after.uordblks) - static_cast<ssize_t>(before.uordblks));
  return 0;
}
