// The decoder on songs made by lame: from a song's first frame the encoder's silence before and
// after the sound is left out (the song is exactly as long as what was encoded and sounds from
// its first sample), while a song fed from its middle, or one without an encoder header, is
// decoded whole.
#include "platform/audio/internal/decoder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "platform/audio/internal/mp3_scanner.h"
#include "tests/support/songs.h"
#include "tests/support/temp_folder.h"

using namespace audio;
using testing_support::MakeSong;
using testing_support::ReadWholeFile;
using testing_support::TempFolder;
using testing_support::Tone;

namespace {

// The left channel of everything decoded from `offset` on, fed in pieces as playback does.
std::vector<int16_t> Decode(const std::string& bytes, uint64_t offset, bool from_the_start) {
  Decoder decoder(from_the_start);
  std::vector<int16_t> left;
  for (size_t at = offset;; at += 4096) {
    const uint8_t* samples = nullptr;
    size_t length = 0;
    while (decoder.NextFrame(&samples, &length) == Decoder::Result::kFrame) {
      const auto* frames = reinterpret_cast<const int16_t*>(samples);
      for (size_t i = 0; i < length / 2; i += decoder.Format().channels) left.push_back(frames[i]);
    }
    if (at >= bytes.size()) break;
    decoder.Feed(reinterpret_cast<const uint8_t*>(bytes.data()) + at,
                 std::min<size_t>(4096, bytes.size() - at));
  }
  return left;
}

size_t FirstLoud(const std::vector<int16_t>& samples) {
  for (size_t i = 0; i < samples.size(); ++i)
    if (std::abs(samples[i]) > 3000) return i;
  return samples.size();
}

TEST(Decoder, FromTheFirstFrameTheEncodersSilenceIsLeftOut) {
  TempFolder folder;
  struct Case {
    const char* name;
    const char* lame;
    bool from_the_start;
    bool trimmed;
  } cases[] = {
      {"with an encoder header, from the start", "-b 128", true, true},
      {"with an encoder header, fed as from the middle", "-b 128", false, false},
      {"without an encoder header", "-b 128 -t", true, false},
  };
  for (const Case& c : cases) {
    std::string path = MakeSong(folder / "tone.mp3", Tone(1.0, 440.0, c.lame));
    ASSERT_FALSE(path.empty());
    std::string bytes = ReadWholeFile(path);
    MemorySource source(bytes);
    auto layout = ScanStream(source);
    ASSERT_TRUE(layout) << c.name;
    std::vector<int16_t> left = Decode(bytes, layout->first_frame, c.from_the_start);
    if (c.trimmed) {
      EXPECT_EQ(left.size(), 44100u) << c.name << ": as long as what was encoded";
      EXPECT_LT(FirstLoud(left), 20u) << c.name << ": sounds at once";
    } else {
      EXPECT_EQ(left.size() % 1152, 0u) << c.name << ": whole frames";
      EXPECT_GT(left.size(), 44100u) << c.name;
      EXPECT_GT(FirstLoud(left), 500u) << c.name << ": the encoder's silence is there";
    }
  }
}

}  // namespace
