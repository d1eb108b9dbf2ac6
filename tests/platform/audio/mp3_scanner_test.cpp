// The stream scanner on songs made by lame, checked against libmpg123's own reading of the
// same files and against the encoder's known parameters.
#include "platform/audio/internal/mp3_scanner.h"

#include <gtest/gtest.h>
#include <mpg123.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <random>

#include "platform/audio/internal/frame_walk.h"
#include "tests/support/songs.h"
#include "tests/support/temp_folder.h"

using namespace audio;
using testing_support::MakeSong;
using testing_support::ReadWholeFile;
using testing_support::Song;
using testing_support::TempFolder;
using testing_support::Tone;

namespace {

// What libmpg123 finds by reading every frame: the number of audio frames and each one's offset,
// and the length it decodes (encoder delay and padding included).
struct Truth {
  std::vector<uint64_t> offsets;
  double seconds = 0;
  double frame_seconds = 0;  // the length of one frame
  long end_padding = -1;     // the encoder's padding as its tag gives it; -1: none
};

Truth ReadWithMpg123(const std::string& path) {
  mpg123_handle* mh = mpg123_new(nullptr, nullptr);
  mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
  mpg123_param(mh, MPG123_INDEX_SIZE, -1, 0);
  mpg123_param(mh, MPG123_REMOVE_FLAGS, MPG123_GAPLESS, 0);
  Truth truth;
  if (mpg123_open(mh, path.c_str()) == MPG123_OK) {
    mpg123_scan(mh);
    mpg123_getstate(mh, MPG123_ENC_PADDING, &truth.end_padding, nullptr);
    off_t* offsets = nullptr;
    off_t step = 0;
    size_t count = 0;
    if (mpg123_index(mh, &offsets, &step, &count) == MPG123_OK && step == 1)
      for (size_t i = 0; i < count; ++i) truth.offsets.push_back(static_cast<uint64_t>(offsets[i]));
    long rate = 0;
    int channels = 0, encoding = 0;
    if (mpg123_getformat(mh, &rate, &channels, &encoding) == MPG123_OK && rate > 0) {
      truth.seconds = static_cast<double>(mpg123_length(mh)) / rate;
      truth.frame_seconds = static_cast<double>(mpg123_spf(mh)) / rate;
    }
    mpg123_close(mh);
  }
  mpg123_delete(mh);
  return truth;
}

StreamLayout Scan(const std::string& bytes) {
  MemorySource source(bytes);
  auto layout = ScanStream(source);
  EXPECT_TRUE(layout.has_value());
  return layout.value_or(StreamLayout{});
}

}  // namespace

TEST(FrameHeader, ReadsVersionLayerRateAndSize) {
  struct Case {
    uint8_t bytes[4];
    int version, layer, bitrate, rate, channels;
    uint32_t size;
  } cases[] = {
      {{0xFF, 0xFB, 0x90, 0x64}, 1, 3, 128000, 44100, 2, 417},
      {{0xFF, 0xFB, 0x92, 0x64}, 1, 3, 128000, 44100, 2, 418},  // padded
      {{0xFF, 0xFB, 0x94, 0xC4}, 1, 3, 128000, 48000, 1, 384},
      {{0xFF, 0xF3, 0x80, 0x64}, 2, 3, 64000, 22050, 2, 208},
      {{0xFF, 0xE3, 0x18, 0xC4}, 25, 3, 8000, 8000, 1, 72},
      {{0xFF, 0xFD, 0x90, 0x04}, 1, 2, 160000, 44100, 2, 522},
      {{0xFF, 0xFF, 0x90, 0x04}, 1, 1, 288000, 44100, 2, 312},
  };
  for (const Case& c : cases) {
    auto h = ParseFrameHeader(c.bytes);
    ASSERT_TRUE(h) << int(c.bytes[1]) << " " << int(c.bytes[2]);
    EXPECT_EQ(h->version, c.version);
    EXPECT_EQ(h->layer, c.layer);
    EXPECT_EQ(h->bitrate, c.bitrate);
    EXPECT_EQ(h->sample_rate, c.rate);
    EXPECT_EQ(h->channels, c.channels);
    EXPECT_EQ(h->size, c.size);
  }
  const uint8_t invalid[][4] = {
      {0xFF, 0xEB, 0x90, 0x64},  // reserved version
      {0xFF, 0xF9, 0x90, 0x64},  // reserved layer
      {0xFF, 0xFB, 0xF0, 0x64},  // bad bitrate
      {0xFF, 0xFB, 0x9C, 0x64},  // reserved rate
      {0xFF, 0xFB, 0x90, 0x66},  // reserved emphasis
      {0xFE, 0xFB, 0x90, 0x64},  // no sync
  };
  for (const auto& bytes : invalid) EXPECT_FALSE(ParseFrameHeader(bytes));
  // Free format: a valid header whose frame length only the stream can tell.
  const uint8_t free_bytes[4] = {0xFF, 0xFB, 0x02, 0x64};
  auto free_header = ParseFrameHeader(free_bytes);
  ASSERT_TRUE(free_header);
  EXPECT_TRUE(free_header->free_format);
  EXPECT_TRUE(free_header->padding);
  EXPECT_EQ(free_header->sample_rate, 44100);
  EXPECT_EQ(free_header->size, 0u);
}

TEST(ScanStream, FindsTotalFramesAsLibmpg123CountsThem) {
  struct Case {
    const char* name = "";
    Song song;
    bool xing = false;
  } cases[] = {
      {"CBR with Info header", {1.5, 44100, 2, {}, "-b 128"}, true},
      {"VBR with Xing header", {1.5, 44100, 2, {}, "-V 4"}, true},
      {"MPEG 2 at 22050 Hz", {1.5, 22050, 2, {}, "-b 64"}, true},
      {"mono", {1.5, 44100, 1, {}, "-m m -b 96"}, true},
      {"CBR without Xing header", {1.5, 44100, 2, {}, "-b 128 -t"}, false},
      {"free format", {1.5, 44100, 2, {}, "--freeformat -b 400"}, true},
      {"free format without Info header", {1.5, 32000, 2, {}, "--freeformat -b 320 -t"}, false},
  };
  TempFolder temp;
  for (auto& c : cases) {
    c.song.tone = [](double) { return 440.0; };
    std::string path = MakeSong(temp / "song.mp3", c.song);
    ASSERT_FALSE(path.empty());
    std::string bytes = ReadWholeFile(path);
    StreamLayout layout = Scan(bytes);
    Truth truth = ReadWithMpg123(path);
    EXPECT_EQ(layout.xing, c.xing) << c.name;
    EXPECT_EQ(layout.first_frame, 0u) << c.name;
    EXPECT_EQ(layout.audio_end, bytes.size()) << c.name;
    size_t audio_frames = truth.offsets.size();  // libmpg123's index leaves an Info frame out
    // The samples at the end that a decoder from the first frame leaves out: the encoder's
    // padding less the decoder's own delay, none without a tag.
    EXPECT_EQ(layout.end_padding, truth.end_padding > 529 ? truth.end_padding - 529 : 0) << c.name;
    if (c.xing) {
      EXPECT_GT(layout.end_padding, 0u) << c.name;
      EXPECT_EQ(layout.total_frames, audio_frames) << c.name;
      EXPECT_TRUE(layout.toc) << c.name;
    } else {
      EXPECT_EQ(layout.total_frames, bytes.size() / layout.first_frame_size) << c.name;
      EXPECT_NEAR(static_cast<double>(layout.total_frames), static_cast<double>(audio_frames), 1.0)
          << c.name;
    }
  }
}

TEST(ScanStream, TagsAreLeftOutOfTheSongAndStraySyncBytesInThemAreNoFrames) {
  TempFolder temp;
  std::string cbr = ReadWholeFile(MakeSong(temp / "plain.mp3", Tone(2.0, 440.0, "-b 128 -t")));
  std::string id3v1 = "TAG" + std::string(125, 'x');
  std::string tag = testing_support::Id3v2Tag(300 * 1024);
  std::string bytes = tag + cbr + id3v1;
  StreamLayout layout = Scan(bytes);
  EXPECT_EQ(layout.first_frame, tag.size());
  EXPECT_EQ(layout.audio_end, bytes.size() - 128);
  uint32_t frame_size = 417 + ((static_cast<uint8_t>(cbr[2]) >> 1) & 1);
  EXPECT_EQ(layout.first_frame_size, frame_size);
  EXPECT_EQ(layout.total_frames, cbr.size() / frame_size);
  // Whole frames of the first frame's size from the first audio frame, then on to the frame
  // that begins there (padded frames are a byte longer).
  temp.Write("t.mp3", bytes);
  Truth truth = ReadWithMpg123(temp / "t.mp3");
  MemorySource source(bytes);
  for (int p : {1, 25, 50, 99}) {
    uint64_t skip = p * cbr.size() / frame_size / 100;
    uint64_t by_rule = tag.size() + skip * frame_size;
    StartPoint start = StartAt(source, layout, p);
    EXPECT_EQ(start.frames_counted, skip) << p;
    EXPECT_GE(start.offset, by_rule) << p;
    EXPECT_LT(start.offset, by_rule + frame_size + 1) << p;
    EXPECT_TRUE(std::count(truth.offsets.begin(), truth.offsets.end(), start.offset))
        << p << " is a frame start";
  }
  EXPECT_EQ(StartAt(source, layout, 0).offset, tag.size());
  EXPECT_EQ(StartAt(source, layout, 100).offset, layout.audio_end);
  EXPECT_EQ(StartAt(source, layout, 250).offset, layout.audio_end);  // held within 0 to 100
  EXPECT_EQ(StartAt(source, layout, -5).offset, tag.size());
}

TEST(ScanStream, TableOfContentsPlacesAStartNearItsFrame) {
  TempFolder temp;
  std::string path = MakeSong(temp / "vbr.mp3",
                              Song{6.0, 44100, 2, [](double t) { return 200 + 300 * t; }, "-V 2"});
  std::string tag = testing_support::Id3v2Tag(5000);
  std::string tagged = tag + ReadWholeFile(path);
  temp.Write("tagged.mp3", tagged);
  Truth truth = ReadWithMpg123(temp / "tagged.mp3");
  StreamLayout layout = Scan(tagged);
  ASSERT_TRUE(layout.toc);
  uint64_t total = layout.total_frames;
  MemorySource source(tagged);
  for (int p : {10, 50, 90}) {
    StartPoint start = StartAt(source, layout, p);
    EXPECT_TRUE(std::count(truth.offsets.begin(), truth.offsets.end(), start.offset))
        << p << " is a frame start";
    EXPECT_EQ(start.frames_counted, p * total / 100);
    // The frame that starts nearest the offset lies within 2 % of the song of the p-th percent.
    size_t nearest = 0;
    while (nearest + 1 < truth.offsets.size() && truth.offsets[nearest + 1] <= start.offset)
      ++nearest;
    EXPECT_NEAR(static_cast<double>(nearest), p * total / 100.0, total * 0.02) << p;
  }
}

TEST(ScanStream, BrokenAndForeignFilesAreNoSongOrAreReadAsFarAsTheyGo) {
  TempFolder temp;
  std::string good = ReadWholeFile(MakeSong(temp / "g.mp3", Tone(2.0, 440.0, "-b 128 -t")));
  MemorySource empty("");
  EXPECT_FALSE(ScanStream(empty));
  std::string text = "这不是MP3文件。\n";
  for (int i = 0; i < 8; ++i) text += text;
  MemorySource foreign(text);
  EXPECT_FALSE(ScanStream(foreign));
  std::string tag = testing_support::Id3v2Tag(1000);
  MemorySource only_tag(tag);
  EXPECT_FALSE(ScanStream(only_tag));
  std::string truncated = good.substr(0, good.size() * 6 / 10);
  EXPECT_EQ(Scan(truncated).total_frames, truncated.size() / 417);
  std::string corrupted = good;
  for (size_t i = good.size() / 2; i < good.size() / 2 + 4096; ++i)
    corrupted[i] = static_cast<char>(i * 7919);
  EXPECT_EQ(Scan(corrupted).total_frames, good.size() / 417);
}

TEST(ScanStream, TheFirstFrameIsFoundWhereverJunkBeforeItEndsEvenAcrossReadPieces) {
  TempFolder temp;
  std::string song = ReadWholeFile(MakeSong(temp / "s.mp3", Tone(1.0, 440.0, "-b 128 -t")));
  // Junk that is no tag: text, with stray sync bytes that start no agreeing pair of frames.
  for (size_t junk :
       {size_t{1}, size_t{16381}, size_t{16382}, size_t{16383}, size_t{16384}, size_t{40000}}) {
    std::string bytes(junk, 'x');
    for (size_t i = 0; i + 1 < junk; i += 997) bytes[i] = '\xFF';
    bytes += song;
    StreamLayout layout = Scan(bytes);
    EXPECT_EQ(layout.first_frame, junk) << junk << " bytes of junk";
    EXPECT_EQ(layout.first_frame_size, 417u) << junk << " bytes of junk";
  }
  // Past the search window nothing is looked for.
  std::string far = std::string(1 << 20, 'x') + song;
  MemorySource beyond(far);
  EXPECT_FALSE(ScanStream(beyond));
}

TEST(ScanStream, FreeFormatFramesAreMeasuredFromTheStreamAndStartsLandOnThem) {
  TempFolder temp;
  struct Case {
    const char* lame;
    int rate;
  } cases[] = {{"--freeformat -b 400 -t", 44100},
               {"--freeformat -b 40 -t", 22050},
               {"--freeformat -b 400", 48000}};
  for (const Case& c : cases) {
    std::string path =
        MakeSong(temp / "free.mp3", Song{3.0, c.rate, 2, [](double) { return 440.0; }, c.lame});
    ASSERT_FALSE(path.empty()) << c.lame;
    std::string tagged = testing_support::Id3v2Tag(2000) + ReadWholeFile(path);
    temp.Write("tagged.mp3", tagged);
    Truth truth = ReadWithMpg123(temp / "tagged.mp3");
    ASSERT_GT(truth.offsets.size(), 10u) << c.lame;
    StreamLayout layout = Scan(tagged);
    EXPECT_NE(layout.free_frame_size, 0u) << c.lame;
    // The first audio frame's length is the distance libmpg123 finds between frames.
    size_t first = std::find(truth.offsets.begin(), truth.offsets.end(), layout.first_frame) -
                   truth.offsets.begin();
    if (!layout.xing) {
      ASSERT_LT(first + 1, truth.offsets.size()) << c.lame;
      EXPECT_EQ(layout.first_frame_size, truth.offsets[first + 1] - truth.offsets[first]) << c.lame;
      EXPECT_NEAR(static_cast<double>(layout.total_frames),
                  static_cast<double>(truth.offsets.size()), 1.0)
          << c.lame;
    }
    MemorySource source(tagged);
    for (int p : {10, 50, 90}) {
      uint64_t offset = StartAt(source, layout, p).offset;
      EXPECT_TRUE(std::count(truth.offsets.begin(), truth.offsets.end(), offset))
          << c.lame << " " << p;
    }
  }
}

namespace {

// A long stream made of one pattern over and over, read on demand, that can be told to stop
// giving bytes as a stopping playback's file does; it counts the reads made after that.
class PatternSource : public ByteSource {
 public:
  PatternSource(std::string pattern, uint64_t size, int stop_after_reads)
      : pattern_(std::move(pattern)), size_(size), stop_after_(stop_after_reads) {}
  uint64_t Size() const override { return size_; }
  size_t Read(uint64_t offset, uint8_t* into, size_t length) const override {
    if (++reads_ > stop_after_) return 0;
    size_t n = 0;
    for (; n < length && offset + n < size_; ++n)
      into[n] = pattern_[(offset + n) % pattern_.size()];
    return n;
  }
  int ReadsAfterStop() const { return std::max(0, reads_ - stop_after_); }
  int Reads() const { return reads_; }

 private:
  std::string pattern_;
  uint64_t size_;
  int stop_after_;
  mutable int reads_ = 0;
};

}  // namespace

TEST(ScanStream, NoStreamKeepsTheScannerGoingAndAStopEndsItAtOnce) {
  const uint64_t gigabyte = uint64_t{1} << 30;
  const std::string empty_tag("ID3\x03\0\0\0\0\0\0", 10);
  struct Case {
    const char* name;
    std::string pattern;
  } cases[] = {
      {"chained empty tags", empty_tag},
      {"zeros", std::string(1, '\0')},
      {"free-format headers that never agree",
       std::string("\xFF\xFB\x00\x64", 4) + std::string(5000, 'x')},
      {"tags, then stray sync bytes", empty_tag + std::string("\xFF\xFB\x90\x64xyz", 7)},
  };
  for (const Case& c : cases) {
    // Left alone, a scan of a gigabyte of it ends having read a small part.
    PatternSource whole(c.pattern, gigabyte, 1 << 30);
    EXPECT_FALSE(ScanStream(whole)) << c.name;
    EXPECT_LT(whole.Reads(), 200000) << c.name << ": read after read without end";
    // Stopped at any read, it looks at most at the candidates of the piece in hand, once each.
    for (int stop_at : {0, 1, 5, 40}) {
      PatternSource stopping(c.pattern, gigabyte, stop_at);
      EXPECT_FALSE(ScanStream(stopping)) << c.name;
      EXPECT_LE(stopping.ReadsAfterStop(), 16 * 1024 / 4 + 2)
          << c.name << ", stopped at read " << stop_at;
    }
  }
}

namespace {

std::string LittleEndian32(uint32_t value) {
  return {static_cast<char>(value), static_cast<char>(value >> 8), static_cast<char>(value >> 16),
          static_cast<char>(value >> 24)};
}
std::string BigEndian(uint64_t value, int bytes) {
  std::string out;
  for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8)
    out.push_back(static_cast<char>(value >> shift));
  return out;
}
std::string Syncsafe(uint32_t value) {
  std::string out;
  for (int shift : {21, 14, 7, 0}) out.push_back(static_cast<char>((value >> shift) & 0x7F));
  return out;
}

// What a cover picture might hold: random bytes, with stray frame headers on purpose.
std::string Picture(size_t bytes) {
  std::mt19937 random(7);
  std::string picture(bytes, '\0');
  for (char& c : picture) c = static_cast<char>(random());
  for (size_t at = 100; at + 4 < bytes; at += 5000) picture.replace(at, 4, "\xFF\xFB\x90\x64", 4);
  return picture;
}

// An APE tag of one item of `value_bytes`: APEv2 with its header and footer, or APEv1 (a footer).
std::string ApeTag(size_t value_bytes, bool v2 = true) {
  std::string item = LittleEndian32(static_cast<uint32_t>(value_bytes)) + LittleEndian32(0) +
                     "Cover Art (Front)" + '\0' + Picture(value_bytes);
  auto part = [&](uint32_t flags) {
    return "APETAGEX" + LittleEndian32(v2 ? 2000 : 1000) +
           LittleEndian32(static_cast<uint32_t>(item.size() + 32)) + LittleEndian32(1) +
           LittleEndian32(flags) + std::string(8, '\0');
  };
  return v2 ? part(0xA0000000) + item + part(0x80000000) : item + part(0);
}

const std::string kLyrics = "窗外的麻雀 在电线杆上多嘴\r\n";

std::string Lyrics3v1() { return "LYRICSBEGIN" + kLyrics + "LYRICSEND"; }

std::string Lyrics3v2() {
  char size[8];
  std::snprintf(size, sizeof size, "%05zu", kLyrics.size());
  std::string tag =
      "LYRICSBEGIN"
      "IND00003110"
      "LYR" +
      std::string(size) + kLyrics;
  std::snprintf(size, sizeof size, "%06zu", tag.size());
  return tag + size + "LYRICS200";
}

// An ID3v2.4 tag holding a picture, with the footer that finds it from the end.
std::string Id3v24WithFooter(size_t picture_bytes) {
  std::string frame = std::string("\0image/jpeg\0\x03\0", 14) + Picture(picture_bytes);
  frame = "APIC" + Syncsafe(static_cast<uint32_t>(frame.size())) + std::string(2, '\0') + frame;
  std::string version_flags_size =
      std::string("\x04\x00\x10", 3) + Syncsafe(static_cast<uint32_t>(frame.size()));
  return "ID3" + version_flags_size + frame + "3DI" + version_flags_size;
}

std::string Id3v1() { return "TAG" + std::string(125, 'x'); }

// Counts what is read of the bytes it holds.
class CountingSource : public MemorySource {
 public:
  using MemorySource::MemorySource;
  size_t Read(uint64_t offset, uint8_t* into, size_t length) const override {
    ++reads_;
    return MemorySource::Read(offset, into, length);
  }
  int Reads() const { return reads_; }

 private:
  mutable int reads_ = 0;
};

}  // namespace

TEST(ScanStream, TagsAppendedToTheAudioAreLeftOutInAnyOrder) {
  TempFolder temp;
  std::string song = ReadWholeFile(MakeSong(temp / "s.mp3", Tone(2.0, 440.0, "-b 128 -t")));
  std::string head = testing_support::Id3v2Tag(2000);
  const std::string ape = ApeTag(300 * 1024);
  struct Case {
    const char* name;
    std::string tail;
  } cases[] = {
      {"APEv2 with a cover picture", ape},
      {"APEv2, then ID3v1", ape + Id3v1()},
      {"ID3v1, then APEv2", Id3v1() + ape},
      {"APEv1, then ID3v1", ApeTag(5000, false) + Id3v1()},
      {"Lyrics3 v1, then ID3v1", Lyrics3v1() + Id3v1()},
      {"Lyrics3 v2, APEv2, ID3v1", Lyrics3v2() + ape + Id3v1()},
      {"ID3v2.4 with a footer and a picture", Id3v24WithFooter(300 * 1024)},
      {"ID3v2.4, Lyrics3 v1, ID3v1", Id3v24WithFooter(100) + Lyrics3v1() + Id3v1()},
  };
  for (const Case& c : cases) {
    std::string bytes = head + song + c.tail;
    StreamLayout layout = Scan(bytes);
    EXPECT_EQ(layout.audio_end, head.size() + song.size()) << c.name;
    EXPECT_EQ(layout.total_frames, song.size() / layout.first_frame_size) << c.name;
    MemorySource source(bytes);
    EXPECT_LT(StartAt(source, layout, 99).offset, layout.audio_end) << c.name;
  }
}

// Footers whose sizes point outside the file, before the tags at its start, or at no header: the
// bytes are no tag and stay audio, as any junk at the end does. Long chains are followed only so
// far.
TEST(ScanStream, AppendedTagsThatDoNotHoldTogetherAreNoTagsAndChainsEndSoon) {
  TempFolder temp;
  std::string song = ReadWholeFile(MakeSong(temp / "s.mp3", Tone(1.0, 440.0, "-b 128 -t")));
  std::string head = testing_support::Id3v2Tag(500);
  auto ape_footer = [](uint32_t size, uint32_t flags) {
    return "APETAGEX" + LittleEndian32(2000) + LittleEndian32(size) + LittleEndian32(1) +
           LittleEndian32(flags) + std::string(8, '\0');
  };
  const uint32_t whole = static_cast<uint32_t>(head.size() + song.size());
  const std::string footer("3DI\x04\x00\x10", 6);
  struct Case {
    const char* name;
    std::string tail;
  } cases[] = {
      {"APE size past the file's start", ape_footer(0x7FFFFFFF, 0)},
      {"APE size into the tags at the start", ape_footer(whole + 32 - 100, 0)},
      {"APE size of no header", std::string(1000, 'x') + ape_footer(1032, 0xA0000000)},
      {"APE size of no item, without a header", ape_footer(32 + 5000, 0)},
      {"APE size below its footer's", ape_footer(8, 0)},
      {"ID3v2 footer of no header", std::string(500, 'x') + footer + Syncsafe(490)},
      {"ID3v2 footer past the file's start", footer + Syncsafe(0x0FFFFFFF)},
      {"Lyrics3 v2 size that is no number", "LYRICSBEGINxyz12x456LYRICS200"},
      {"Lyrics3 v2 larger than the file", "LYRICSBEGINxyz999999LYRICS200"},
      {"Lyrics3 v1 without its beginning", "la la la LYRICSEND"},
  };
  for (const Case& c : cases) {
    std::string bytes = head + song + c.tail;
    EXPECT_EQ(Scan(bytes).audio_end, bytes.size()) << c.name;
    // The tail alone, as a whole file: no song, and no read before its start.
    MemorySource alone(c.tail);
    EXPECT_FALSE(ScanStream(alone)) << c.name;
  }
  for (const char* tail : {"LYRICSEND", "LYRICS200", "xLYRICSEND"}) {
    MemorySource alone(tail);
    EXPECT_FALSE(ScanStream(alone)) << tail;
  }
  // A thousand tags in a row: a bounded part of them is left out, with a bounded number of reads.
  std::string chain;
  for (int i = 0; i < 500; ++i) chain += ApeTag(10) + Id3v1();
  std::string bytes = head + song + chain;
  CountingSource counted(bytes);
  auto layout = ScanStream(counted);
  ASSERT_TRUE(layout);
  EXPECT_LT(layout->audio_end, bytes.size());
  EXPECT_GT(layout->audio_end, head.size() + song.size());
  EXPECT_LT(counted.Reads(), 500);
}

namespace {

// Each frame's offset in a stream of frames with no header of its own, as libmpg123 finds them.
std::vector<uint64_t> FrameOffsets(const std::string& bytes, TempFolder& temp) {
  return ReadWithMpg123(temp.Write("offsets.mp3", bytes)).offsets;
}

// The VBR stream with a Fraunhofer VBRI frame put in front: 128 kbit/s MPEG 1 (417 bytes), its
// header 32 bytes past the frame header, and a table of one entry for every four frames.
std::string WithVbriFrame(const std::string& stream, TempFolder& temp) {
  std::vector<uint64_t> offsets = FrameOffsets(stream, temp);
  const uint64_t per_entry = 4, frames = offsets.size();
  std::string table;
  for (uint64_t first = 0; first < frames; first += per_entry) {
    uint64_t next = first + per_entry < frames ? offsets[first + per_entry] : stream.size();
    table += BigEndian(next - offsets[first], 2);
  }
  std::string header = "VBRI" + BigEndian(1, 2) + BigEndian(576, 2) + BigEndian(75, 2) +
                       BigEndian(stream.size() + 417, 4) + BigEndian(frames, 4) +
                       BigEndian(table.size() / 2, 2) + BigEndian(1, 2) + BigEndian(2, 2) +
                       BigEndian(per_entry, 2) + table;
  std::string frame = std::string("\xFF\xFB\x90", 3) + stream[3] + std::string(32, '\0') + header;
  frame.resize(417, '\0');
  return frame + stream;
}

// The 128 kbit/s stream with an Info frame of 96 kbit/s put in front (313 bytes at 44.1 kHz,
// MPEG 1 stereo): a frame count and a byte count, those of a song 20 times as long, as a download
// that stopped leaves them.
std::string WithLongerSongsInfoFrame(const std::string& stream, TempFolder& temp) {
  const uint64_t frames = FrameOffsets(stream, temp).size();
  std::string header = "Info" + BigEndian(3, 4) + BigEndian(20 * frames, 4) +
                       BigEndian(20 * (stream.size() + 313), 4);
  std::string frame = std::string("\xFF\xFB\x70", 3) + stream[3] + std::string(32, '\0') + header;
  frame.resize(313, '\0');
  return frame + stream;
}

// The song's Xing header changed in place: its count and table of contents zeroed, or its table
// dropped from the flags.
enum class XingChange { kCountAndTableZero, kNoTable };
std::string ChangedXing(std::string song, XingChange change) {
  size_t at = song.find("Xing");
  EXPECT_LT(at, 64u) << "no Xing header";
  if (at >= 64) return song;
  EXPECT_EQ(song[at + 7] & 7, 7) << "count, bytes and table";
  if (change == XingChange::kNoTable) {
    song[at + 7] = static_cast<char>(song[at + 7] & ~4);
  } else {
    song.replace(at + 8, 4, 4, '\0');
    song.replace(at + 16, 100, 100, '\0');
  }
  return song;
}

// As the playback has it: a layout without a count or a table of its own takes a walk's.
StreamLayout ScanAndWalk(const std::string& bytes) {
  StreamLayout layout = Scan(bytes);
  MemorySource source(bytes);
  if (layout.WantsWalk())
    AdoptWalk(layout, std::make_shared<const FrameIndex>(WalkFrames(source, layout)));
  return layout;
}

double Seconds(const StreamLayout& layout, uint64_t frames) {
  return static_cast<double>(layout.MicrosecondsOf(frames)) / 1e6;
}

// A tone that glides up: lame's VBR spends a different number of bytes on each part of it.
Song Glide(double seconds, int rate, const std::string& lame) {
  return Song{seconds, rate, 2, [](double t) { return 200.0 + 150.0 * t; }, lame};
}

}  // namespace

// For songs as other encoders and taggers leave them, the length is libmpg123's decoded length
// (within 3 % or 0.3 s), and a start at 50 % goes on from the middle: the place it counts is
// within a second of the frame it lands on, and of half the length.
TEST(FrameWalk, LengthsAndStartsAtTheMiddleAgreeWithLibmpg123) {
  TempFolder temp;
  auto made = [&](const Song& song) {
    std::string path = MakeSong(temp / "made.mp3", song);
    EXPECT_FALSE(path.empty());
    return path.empty() ? std::string() : ReadWholeFile(path);
  };
  const std::string vbr = made(Glide(10.0, 44100, "-V 2 -t"));
  const std::string xing = made(Glide(10.0, 44100, "-V 2"));
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"CBR with an Info header", made(Tone(10.0))},
      {"CBR without a header", made(Tone(10.0, 440.0, "-b 128 -t"))},
      {"VBR with a Xing header", xing},
      {"VBR without a header", vbr},
      {"MPEG 2 VBR without a header", made(Glide(10.0, 22050, "-V 2 -t"))},
      {"MPEG 2.5 VBR without a header", made(Glide(10.0, 11025, "-V 6 -t"))},
      {"VBR with a VBRI header", WithVbriFrame(vbr, temp)},
      {"Xing count and table of zeros", ChangedXing(xing, XingChange::kCountAndTableZero)},
      {"Xing count without a table", ChangedXing(xing, XingChange::kNoTable)},
      {"APEv2 tag at the end", testing_support::Id3v2Tag(100) + vbr + ApeTag(300 * 1024) + Id3v1()},
      {"ID3v2 tag at the end", vbr + Id3v24WithFooter(300 * 1024)},
      {"Lyrics3 tags at the end", vbr + Lyrics3v1() + Lyrics3v2() + Id3v1()},
      // A download that stopped half-way: the header tells of the whole song.
      {"VBR with a Xing header, cut short", xing.substr(0, xing.size() / 2)},
      {"CBR with an Info header, cut short", made(Tone(20.0)).substr(0, 160 * 1024)},
      {"VBR with a VBRI header, cut short",
       WithVbriFrame(vbr, temp).substr(0, (vbr.size() + 417) / 2)},
      // Its frames a third longer than the header frame: the count by that frame's size would be a
      // third off, though within a second of the song's 2.5 s.
      {"a short CBR song cut short, its Info frame of another bitrate",
       WithLongerSongsInfoFrame(made(Tone(2.5, 440.0, "-b 128 -t")), temp)},
  };
  for (const Case& c : cases) {
    std::string path = temp.Write("song.mp3", c.bytes);
    Truth truth = ReadWithMpg123(path);
    ASSERT_GT(truth.offsets.size(), 90u) << c.name;
    StreamLayout layout = ScanAndWalk(c.bytes);
    double length = Seconds(layout, layout.total_frames);
    EXPECT_NEAR(length, truth.seconds, std::max(0.3, truth.seconds * 0.03)) << c.name;
    MemorySource source(c.bytes);
    StartPoint middle = StartAt(source, layout, 50);
    auto landed = std::find(truth.offsets.begin(), truth.offsets.end(), middle.offset);
    if (landed == truth.offsets.end()) {
      ADD_FAILURE() << c.name << ": the start is no frame's";
      continue;
    }
    double heard = static_cast<double>(landed - truth.offsets.begin()) * truth.frame_seconds;
    double shown = Seconds(layout, middle.frames_counted);
    EXPECT_NEAR(shown, heard, 1.0) << c.name;
    EXPECT_NEAR(shown, truth.seconds / 2, 1.0) << c.name;
  }
}

// A CBR stream's frames are its first frame's size or a padding byte longer. Where that byte
// makes the count by the first frame's size drift more than a second from the walked count (at
// 22.05 kHz and 32 kbit/s, frames of 104 and 105 bytes: 0.47 %, for which lame writes no Info
// header), the walk's count and index hold, exact to the frame. Where it does not, the count and
// starts by the first frame's size stay as they were.
TEST(FrameWalk, CbrStreamsKeepTheSizeRuleUnlessItDriftsASecondFromTheirFrames) {
  struct Case {
    const char* name = "";
    Song song;
    bool walked = false;
  } cases[] = {
      {"MPEG 2, 32 kbit/s, mono, 5 minutes", Glide(300, 22050, "-b 32 --resample 22.05"), true},
      {"MPEG 2, 32 kbit/s, stereo, 5 minutes", Glide(300, 22050, "-b 32 --resample 22.05"), true},
      {"MPEG 1, 128 kbit/s, 10 seconds", Glide(10, 44100, "-b 128 -t"), false},
  };
  cases[0].song.channels = 1;
  TempFolder temp;
  for (const Case& c : cases) {
    std::string path = MakeSong(temp / "cbr.mp3", c.song);
    ASSERT_FALSE(path.empty()) << c.name;
    std::string bytes = ReadWholeFile(path);
    Truth truth = ReadWithMpg123(path);
    StreamLayout by_size = Scan(bytes), walked = ScanAndWalk(bytes);
    EXPECT_FALSE(by_size.xing) << c.name;
    MemorySource source(bytes);
    if (!c.walked) {
      EXPECT_EQ(walked.total_frames, by_size.total_frames) << c.name;
      for (int p : {10, 50, 90})
        EXPECT_EQ(StartAt(source, walked, p).offset, StartAt(source, by_size, p).offset) << c.name;
      continue;
    }
    EXPECT_EQ(walked.total_frames, truth.offsets.size()) << c.name;
    for (int p : {10, 50, 90}) {
      StartPoint start = StartAt(source, walked, p);
      auto landed = std::find(truth.offsets.begin(), truth.offsets.end(), start.offset);
      EXPECT_EQ(landed - truth.offsets.begin(), start.frames_counted) << c.name << " " << p;
    }
  }
}

namespace {

// `head`, then zeros up to `size`: a song with a sparse file's tail. It counts its reads, and
// gives no bytes from `give_out_at` on, as a file cut short while it is read.
class SparseTail : public ByteSource {
 public:
  SparseTail(std::string head, uint64_t size, uint64_t give_out_at = UINT64_MAX)
      : head_(std::move(head)), size_(size), give_out_at_(give_out_at) {}
  uint64_t Size() const override { return size_; }
  size_t Read(uint64_t offset, uint8_t* into, size_t length) const override {
    ++reads_;
    uint64_t end = std::min({size_, give_out_at_, offset + length});
    size_t n = offset < end ? static_cast<size_t>(end - offset) : 0;
    for (size_t i = 0; i < n; ++i)
      into[i] = offset + i < head_.size() ? static_cast<uint8_t>(head_[offset + i]) : 0;
    return n;
  }
  int Reads() const { return reads_; }

 private:
  std::string head_;
  uint64_t size_, give_out_at_;
  mutable int reads_ = 0;
};

}  // namespace

// Junk between frames, stray frame headers in it included, is skipped and the frames after it
// are counted and indexed where they are.
TEST(FrameWalk, JunkBetweenFramesIsSkippedAndTheFramesAfterItFound) {
  TempFolder temp;
  std::string song = ReadWholeFile(MakeSong(temp / "v.mp3", Glide(6.0, 44100, "-V 2 -t")));
  std::vector<uint64_t> clean = FrameOffsets(song, temp);
  ASSERT_GT(clean.size(), 200u);
  std::string junk(3000, 'x');
  for (size_t at = 10; at + 4 < junk.size(); at += 700) junk.replace(at, 4, "\xFF\xFB\x90\x64", 4);
  // Junk after the 100th frame and after the 150th: every frame from there on moves.
  std::string bytes = song.substr(0, clean[100]) + junk +
                      song.substr(clean[100], clean[150] - clean[100]) + junk.substr(0, 200) +
                      song.substr(clean[150]);
  auto moved = [&](size_t frame) {
    return clean[frame] + (frame >= 100 ? junk.size() : 0) + (frame >= 150 ? 200 : 0);
  };
  StreamLayout layout = Scan(bytes);
  MemorySource source(bytes);
  FrameIndex walk = WalkFrames(source, layout);
  EXPECT_TRUE(walk.complete);
  EXPECT_EQ(walk.frames, clean.size());
  EXPECT_FALSE(walk.one_bitrate);
  for (size_t frame : {size_t{0}, size_t{99}, size_t{100}, size_t{101}, size_t{149}, size_t{150},
                       clean.size() - 1})
    EXPECT_EQ(FrameOffset(source, layout, walk, frame), moved(frame)) << frame;
  EXPECT_EQ(FrameOffset(source, layout, walk, clean.size()), layout.audio_end);
}

// A megabyte of zeros after the song (a sparse file's tail of a gigabyte) ends the walk after
// little reading; a source that gives out (a stop, or a file cut short) ends it at once, and the
// walk is then not complete; the index of a very long stream stays within its bound and still
// finds every frame.
TEST(FrameWalk, SparseTailsStopsAndLongStreamsCostLittle) {
  TempFolder temp;
  std::string song = ReadWholeFile(MakeSong(temp / "v.mp3", Glide(4.0, 44100, "-V 2 -t")));
  const uint64_t gigabyte = uint64_t{1} << 30;
  SparseTail tail(song, gigabyte);
  auto layout = ScanStream(tail);
  ASSERT_TRUE(layout);
  FrameIndex walk = WalkFrames(tail, *layout);
  EXPECT_TRUE(walk.complete);
  EXPECT_EQ(walk.frames, FrameOffsets(song, temp).size());
  EXPECT_LT(tail.Reads(), 60);

  for (uint64_t cut : {uint64_t{0}, uint64_t{5000}, song.size() / 2}) {
    SparseTail cut_short(song, song.size(), cut);
    FrameIndex partial = WalkFrames(cut_short, *layout);
    EXPECT_FALSE(partial.complete) << cut;
    EXPECT_LE(partial.frames * 100, cut) << cut;  // no frame counted past the cut
    EXPECT_LE(cut_short.Reads(), 3) << cut;
  }

  // 100 MB of one 104-byte frame (MPEG 2 layer III, 32 kbit/s, 22.05 kHz, mono) over and over.
  std::string frame = std::string("\xFF\xF3\x40\xC4", 4) + std::string(100, '\0');
  const uint64_t frames = 1'000'000;
  class Repeated : public ByteSource {
   public:
    Repeated(std::string unit, uint64_t size) : unit_(std::move(unit)), size_(size) {}
    uint64_t Size() const override { return size_; }
    size_t Read(uint64_t offset, uint8_t* into, size_t length) const override {
      size_t n =
          offset < size_ ? static_cast<size_t>(std::min<uint64_t>(length, size_ - offset)) : 0;
      for (size_t i = 0; i < n; ++i)
        into[i] = static_cast<uint8_t>(unit_[(offset + i) % unit_.size()]);
      return n;
    }

   private:
    std::string unit_;
    uint64_t size_;
  } repeated(frame, frames * frame.size());
  auto long_layout = ScanStream(repeated);
  ASSERT_TRUE(long_layout);
  FrameIndex long_walk = WalkFrames(repeated, *long_layout);
  EXPECT_EQ(long_walk.frames, frames);
  EXPECT_TRUE(long_walk.one_bitrate);
  EXPECT_LE(long_walk.offsets.size() * sizeof(uint64_t), 512u * 1024);
  for (uint64_t f : {uint64_t{0}, uint64_t{17}, frames / 2 + 5, frames - 1})
    EXPECT_EQ(FrameOffset(repeated, *long_layout, long_walk, f), f * frame.size()) << f;
}
