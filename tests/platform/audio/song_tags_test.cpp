// The tag reader on files written as taggers write them, Chinese Windows taggers included: each
// case's bytes go into a file, which is opened and read back.
#include "platform/audio/internal/song_tags.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/support/songs.h"
#include "tests/support/temp_folder.h"

using namespace audio;
using testing_support::MakeSong;
using testing_support::TempFolder;
using testing_support::Tone;

namespace {

// GBK bytes, as Windows taggers in China write them.
const std::string kJayChouGbk = "\xd6\xdc\xbd\xdc\xc2\xd7";    // 周杰伦
const std::string kQiLiXiangGbk = "\xc6\xdf\xc0\xef\xcf\xe3";  // 七里香
const std::string kQingTianGbk = "\xc7\xe7\xcc\xec";           // 晴天
const std::string kYeHuiMeiGbk = "\xd2\xb6\xbb\xdd\xc3\xc0";   // 叶惠美
// 一二三四五六七八九十一二三四五: thirty bytes.
const std::string kFifteenNumeralsGbk =
    "\xd2\xbb\xb6\xfe\xc8\xfd\xcb\xc4\xce\xe5\xc1\xf9\xc6\xdf\xb0\xcb\xbe\xc5\xca\xae\xd2\xbb\xb6"
    "\xfe\xc8\xfd\xcb\xc4\xce\xe5";

// Writes the low `count` bytes of `value`, most significant first, and drops any higher bytes. For
// example, 300 with count 3 gives 00 01 2C.
std::string BigEndianBytes(uint32_t value, int count) {
  std::string out;
  for (int i = count - 1; i >= 0; --i) out.push_back(static_cast<char>(value >> (8 * i)));
  return out;
}

// Writes seven bits per byte with the top bit always clear, so only values below 2^28 survive;
// higher bits are shifted out. For example, 300 = 2 * 128 + 44 gives 00 00 02 2C.
std::string SyncsafeBytes(uint32_t value) {
  std::string out;
  for (int shift : {21, 14, 7, 0}) out.push_back(static_cast<char>((value >> shift) & 0x7F));
  return out;
}

// A 0x00 after every 0xFF, as an unsynchronising writer puts it.
std::string Unsynchronised(const std::string& bytes) {
  // The byte is compared as uint8_t because a plain char may be signed and would never equal 0xFF.
  // For example, FF FE becomes FF 00 FE.
  std::string out;
  for (char b : bytes) {
    out.push_back(b);
    if (static_cast<uint8_t>(b) == 0xFF) out.push_back('\0');
  }
  return out;
}

// A frame of tag version `version` (2, 3 or 4) with the size written as that version writes it.
std::string Frame(int version, const std::string& name, const std::string& body,
                  uint8_t format = 0) {
  // Version 2 has a three-letter name, a three-byte size and no flags. Versions 3 and 4 add two
  // flag bytes: the first is 0 and the second is `format`. The two size forms differ only from 128
  // up: 128 is 00 00 00 80 plain but 00 00 01 00 syncsafe.
  const auto size = static_cast<uint32_t>(body.size());
  if (version == 2) return name + BigEndianBytes(size, 3) + body;
  return name + (version == 3 ? BigEndianBytes(size, 4) : SyncsafeBytes(size)) + '\0' +
         static_cast<char>(format) + body;
}

// A v2.4 frame as some writers make it, with a plain size.
std::string PlainSizedFrame(const std::string& name, const std::string& body) {
  // Both flag bytes are zero. A body of 201 bytes (200 letters plus the encoding byte) gets the
  // size 00 00 00 C9, whose last byte has its top bit set and so is no valid syncsafe size.
  return name + BigEndianBytes(static_cast<uint32_t>(body.size()), 4) + std::string(2, '\0') + body;
}

// A tag holding `frames` and `padding` zeros; `claimed` replaces the size when it is not 0.
std::string Tag(int version, const std::string& frames, uint8_t flags = 0, size_t padding = 0,
                uint32_t claimed = 0) {
  // The ten-byte header is "ID3", the version, a zero revision, the flags and a syncsafe size that
  // excludes the header itself. The 200'000'000 claimed by one case is below 2^28, so it survives
  // SyncsafeBytes whole.
  const auto size = static_cast<uint32_t>(frames.size() + padding);
  return std::string("ID3") + static_cast<char>(version) + '\0' + static_cast<char>(flags) +
         SyncsafeBytes(claimed ? claimed : size) + frames + std::string(padding, '\0');
}

// These are the ID3v2 text encoding bytes 0 and 3. The bytes after them are passed through
// unchanged, which is how the GBK constants end up inside Latin-1 frames.
std::string Latin1(const std::string& bytes) { return '\0' + bytes; }
std::string Utf8(const std::string& text) { return '\x03' + text; }

// `text` (UTF-8, below U+10000) as UTF-16 bytes.
std::string Utf16Bytes(const std::string& text, bool big_endian) {
  // The length of each character comes from its lead byte: below 0x80 one byte, below 0xE0 two,
  // otherwise three. Four-byte sequences are not handled, hence the limit below U+10000. For
  // example, é (C3 A9) gives c = (0x03 << 6) | 0x29 = 0xE9, written as 00 E9 big-endian or E9 00
  // little-endian.
  std::string out;
  for (size_t i = 0; i < text.size();) {
    auto b = static_cast<uint8_t>(text[i]);
    uint32_t c = b;
    size_t length = b < 0x80 ? 1 : b < 0xE0 ? 2 : 3;
    if (length > 1) c = b & (length == 2 ? 0x1F : 0x0F);
    for (size_t k = 1; k < length; ++k) c = c << 6 | (static_cast<uint8_t>(text[i + k]) & 0x3F);
    i += length;
    const char high = static_cast<char>(c >> 8), low = static_cast<char>(c);
    out += big_endian ? std::string{high, low} : std::string{low, high};
  }
  return out;
}

// Encoding byte 1 is UTF-16 with a byte order mark: FE FF marks big-endian and FF FE marks
// little-endian.
std::string Utf16WithBom(const std::string& text, bool big_endian) {
  return '\x01' + std::string(big_endian ? "\xFE\xFF" : "\xFF\xFE") + Utf16Bytes(text, big_endian);
}
// This uses the same encoding byte 1 but leaves out the mark, so the reader has to settle the byte
// order itself; the cases use both orders.
std::string Utf16WithoutBom(const std::string& text, bool big_endian) {
  return '\x01' + Utf16Bytes(text, big_endian);
}
// Encoding byte 2 is big-endian UTF-16 without a mark, as ID3v2.4 defines it.
std::string Utf16Be(const std::string& text) { return '\x02' + Utf16Bytes(text, true); }

// Appending `length` pad bytes and then cutting always yields exactly `length` bytes. For example,
// "abc" with 5 gives "abc\0\0". A longer input is cut, possibly inside a multi-byte character,
// which the cut-in-the-middle cases rely on.
std::string Padded(const std::string& bytes, size_t length, char pad = '\0') {
  return (bytes + std::string(length, pad)).substr(0, length);
}

// An ID3v1 tag; a track number other than 0 makes it ID3v1.1.
std::string Id3v1(const std::string& title, const std::string& artist, const std::string& album,
                  int track = 0, char pad = '\0') {
  // The tag is 3 + 30 + 30 + 30 + 4 + 28 + 1 + 1 + 1 = 128 bytes. The zero byte after the 28-byte
  // comment, followed by the track byte, is the v1.1 layout, and the last byte is the genre. `pad`
  // applies only to title, artist and album; the comment is always padded with zeros.
  return "TAG" + Padded(title, 30, pad) + Padded(artist, 30, pad) + Padded(album, 30, pad) +
         "2004" + Padded("comment", 28) + '\0' + static_cast<char>(track) + '\x0C';
}

// A picture frame's body: its type, then PNG bytes, with zeros as PNG has them. 300 bytes, whose
// size read as syncsafe is 172.
const std::string kPicture =
    std::string("\0image/png\0\x03\0", 13) + "\x89PNG\r\n\x1a\n" + std::string(279, '\0');

// A few bytes standing for the audio between the tags.
const std::string kAudio = "\xFF\xFB\x90\x64" + std::string(413, '\x55');

// `name` becomes the test's name through the generator below, and `bytes` are written unchanged as
// the whole file.
struct Case {
  std::string name;
  std::string bytes;
  SongTags expected;
};

// In the next frames, the 0xFF of "Ma\xFF" and the FF FE byte order mark both get a zero inserted
// when the whole tag is unsynchronised. The reader has to take those zeros out again to get "Maÿ"
// and a valid mark.
std::vector<Case> Cases() {
  const std::string chinese_frames23 =
      Frame(3, "TIT2", Latin1(kQiLiXiangGbk)) + Frame(3, "TPE1", Latin1(kJayChouGbk)) +
      Frame(3, "TALB", Latin1(kQiLiXiangGbk)) + Frame(3, "TRCK", Latin1("1/10"));
  const std::string utf16_unsynchronised = Frame(3, "TIT2", Utf16WithBom("晴天", false)) +
                                           Frame(3, "TPE1", Latin1("Ma\xFF")) +
                                           Frame(3, "TRCK", Latin1("4"));
  // The v2.4 case below writes this frame by hand: its size is the unsynchronised length, and its
  // second flag byte 0x02 marks the frame alone as unsynchronised.
  const std::string unsynchronised_body = Unsynchronised(Utf16WithBom("七里香", false));
  // In TruncatedInAFrameHeader, 10 + 20 + 5 keeps the ten-byte tag header, the whole TIT2 frame (a
  // ten-byte frame header plus one encoding byte and nine letters) and five bytes of the TPE1
  // header. Only the title is therefore complete.
  return {
      {"GbkInLatin1FramesOfV23",
       Tag(3, chinese_frames23, 0, 256) + kAudio,
       {"七里香", "周杰伦", "七里香", 1}},
      {"GbkInLatin1FramesOfV24",
       Tag(4, Frame(4, "TIT2", Latin1(kQingTianGbk)) + Frame(4, "TPE1", Latin1(kJayChouGbk)) +
                  Frame(4, "TALB", Latin1(kYeHuiMeiGbk)) + Frame(4, "TRCK", Latin1("3"))) +
           kAudio,
       {"晴天", "周杰伦", "叶惠美", 3}},
      {"Id3v1InGbkWithTrack",
       kAudio + Id3v1(kQingTianGbk, kJayChouGbk, kYeHuiMeiGbk, 3),
       {"晴天", "周杰伦", "叶惠美", 3}},
      {"Id3v1GbkCutInTheMiddleOfACharacter",
       kAudio + Id3v1(("A" + kFifteenNumeralsGbk).substr(0, 30), kJayChouGbk, "", 0, ' '),
       {"A一二三四五六七八九十一二三四", "周杰伦", "", 0}},
      {"Utf16WithByteOrderMark",
       Tag(3, Frame(3, "TIT2", Utf16WithBom("晴天", false)) +
                  Frame(3, "TPE1", Utf16WithBom("周杰伦", true)) +
                  Frame(3, "TALB", Utf16WithBom("Café Tacvba", false))),
       {"晴天", "周杰伦", "Café Tacvba", 0}},
      {"Utf16WithoutByteOrderMark",
       Tag(3, Frame(3, "TIT2", Utf16WithoutBom("晴天", false)) +
                  Frame(3, "TPE1", Utf16WithoutBom("Jay Chou", false)) +
                  Frame(3, "TALB", Utf16WithoutBom("叶惠美", true))),
       {"晴天", "Jay Chou", "叶惠美", 0}},
      {"Utf16BigEndian",
       Tag(4, Frame(4, "TIT2", Utf16Be("七里香")) + Frame(4, "TPE1", Utf16Be("Jay Chou")) +
                  Frame(4, "TRCK", Utf16Be("7/10"))),
       {"七里香", "Jay Chou", "", 7}},
      {"Utf8",
       Tag(4, Frame(4, "TIT2", Utf8("晴天")) + Frame(4, "TPE1", Utf8("Sigur Rós"))),
       {"晴天", "Sigur Rós", "", 0}},
      {"V22Frames",
       Tag(2, Frame(2, "TT2", Latin1(kQingTianGbk)) +
                  Frame(2, "TP1", Utf16WithBom("周杰伦", false)) +
                  Frame(2, "TAL", Latin1("Ye Hui Mei")) + Frame(2, "TRK", Latin1("9"))),
       {"晴天", "周杰伦", "Ye Hui Mei", 9}},
      {"V23TagUnsynchronisedAsAWhole",
       Tag(3, Unsynchronised(utf16_unsynchronised), 0x80) + kAudio,
       {"晴天", "Maÿ", "", 4}},
      {"V24FrameUnsynchronised",
       Tag(4, "TIT2" + SyncsafeBytes(unsynchronised_body.size()) + std::string("\0\x02", 2) +
                  unsynchronised_body + Frame(4, "TPE1", Latin1("Jay Chou"))),
       {"七里香", "Jay Chou", "", 0}},
      {"V24WithPlainFrameSizes",
       Tag(4, PlainSizedFrame("TIT2", Latin1(std::string(200, 'x'))) +
                  PlainSizedFrame("TPE1", Latin1(kJayChouGbk))),
       {std::string(200, 'x'), "周杰伦", "", 0}},
      // Plain sizes whose syncsafe reading lands inside the first frame's body, on zeros of a
      // picture that look like the padding, or on capitals that look like a frame's name.
      {"V24PlainFrameSizesThatLandOnZerosAsSyncsafe",
       Tag(4,
           PlainSizedFrame("APIC", kPicture) + PlainSizedFrame("TIT2", Latin1(kQingTianGbk)) +
               PlainSizedFrame("TPE1", Latin1("Jay Chou")),
           0, 64) +
           kAudio,
       {"晴天", "Jay Chou", "", 0}},
      {"V24PlainFrameSizesThatLandOnCapitalsAsSyncsafe",
       Tag(4, PlainSizedFrame("COMM", std::string("\0eng\0", 5) + std::string(232, 'x') + "ABCD" +
                                          std::string(124, 'x')) +
                  PlainSizedFrame("TIT2", Latin1("Qing Tian")) +
                  PlainSizedFrame("TALB", Latin1("Ye Hui Mei"))) +
           kAudio,
       {"Qing Tian", "", "Ye Hui Mei", 0}},
      // Syncsafe sizes whose plain reading passes fewer frames, even landing on one, stay
      // syncsafe: 128 read as plain is 256, which leads from TXXX to TIT2 past COMM.
      {"V24SyncsafeSizesWhosePlainReadingSkipsAFrame",
       Tag(4, Frame(4, "TXXX", Latin1(std::string(127, 'x'))) +
                  Frame(4, "COMM", Latin1(std::string(117, 'y'))) +
                  Frame(4, "TIT2", Latin1("Qing Tian")) + Frame(4, "TPE1", Latin1("Jay Chou"))),
       {"Qing Tian", "Jay Chou", "", 0}},
      {"V24ExtendedHeaderFlagWithoutExtendedHeader",
       Tag(4, Frame(4, "TIT2", Latin1("Punk To Funk")) + Frame(4, "TPE1", Latin1("Fatboy Slim")),
           0x40, 32),
       {"Punk To Funk", "Fatboy Slim", "", 0}},
      {"V23ExtendedHeaderFlagWithoutExtendedHeader",
       Tag(3, Frame(3, "TIT2", Latin1(kQingTianGbk)) + Frame(3, "TRCK", Latin1("2")), 0x40),
       {"晴天", "", "", 2}},
      {"Utf8InLatin1Frames",
       Tag(3, Frame(3, "TIT2", Latin1("晴天")) + Frame(3, "TPE1", Latin1("周杰伦")) +
                  Frame(3, "TALB", Latin1("räksmörgås"))) +
           kAudio,
       {"晴天", "周杰伦", "räksmörgås", 0}},
      {"Utf8InId3v1",
       kAudio + Id3v1("晴天", "周杰伦", "räksmörgås", 1),
       {"晴天", "周杰伦", "räksmörgås", 1}},
      {"Utf8InId3v1CutInTheMiddleOfACharacter",
       kAudio + Id3v1("01. 一二三四五六七八九十", "Sigur Rós", ""),
       {"01. 一二三四五六七八", "Sigur Rós", "", 0}},
      {"V23ExtendedHeaderSkipped",
       Tag(3, BigEndianBytes(6, 4) + std::string(6, '\0') + Frame(3, "TIT2", Latin1("Title")),
           0x40),
       {"Title", "", "", 0}},
      {"V24ExtendedHeaderSkipped",
       Tag(4, SyncsafeBytes(6) + std::string("\x01\x00", 2) + Frame(4, "TIT2", Latin1("Title")),
           0x40),
       {"Title", "", "", 0}},
      {"V24SeveralValuesGiveTheFirst",
       Tag(4, Frame(4, "TPE1", Utf8(std::string("Jay Chou\0Fei Wang", 17)))),
       {"", "Jay Chou", "", 0}},
      {"FrameSizePastTheTagEnd",
       Tag(3, Frame(3, "TPE1", Latin1("Jay Chou")) + "TIT2" + BigEndianBytes(0x7FFFFFFF, 4) +
                  std::string(2, '\0') + Latin1("Qing Tian")) +
           kAudio + Id3v1("", "", "Ye Hui Mei"),
       {"Qing Tian", "Jay Chou", "Ye Hui Mei", 0}},
      {"TagSizePastTheFileEnd",
       Tag(3, Frame(3, "TIT2", Latin1(kQingTianGbk)), 0, 0, 200'000'000),
       {"晴天", "", "", 0}},
      {"ZeroSizedFrames",
       Tag(3, Frame(3, "TIT2", "") + Frame(3, "TALB", "") + Frame(3, "TPE1", Latin1("Jay Chou"))) +
           kAudio + Id3v1("Qing Tian", "", ""),
       {"Qing Tian", "Jay Chou", "", 0}},
      {"ZeroSizedTag",
       Tag(3, "") + kAudio + Id3v1("Qing Tian", "Jay Chou", ""),
       {"Qing Tian", "Jay Chou", "", 0}},
      {"TagSizeNotSyncsafeIsNoTag",
       std::string("ID3\x03\0\0\0\0\0\x80", 10) + Frame(3, "TIT2", Latin1("x")) + kAudio,
       {"", "", "", 0}},
      {"TruncatedInAFrameHeader",
       Tag(3, Frame(3, "TIT2", Latin1("Qing Tian")) + Frame(3, "TPE1", Latin1("Jay Chou")))
           .substr(0, 10 + 20 + 5),
       {"Qing Tian", "", "", 0}},
      {"TruncatedInTheTagHeader", "ID3\x03", {"", "", "", 0}},
      {"CompressedAndEncryptedFramesSkipped",
       Tag(3, Frame(3, "TIT2", "xyz\x78\x9c", 0x80) + Frame(3, "TPE1", Latin1("abc"), 0x40) +
                  Frame(3, "TALB", Latin1("Ye Hui Mei"))) +
           kAudio + Id3v1("Qing Tian", "Jay Chou", ""),
       {"Qing Tian", "Jay Chou", "Ye Hui Mei", 0}},
      {"BrokenUtf16LeavesTheFieldToId3v1",
       Tag(3, Frame(3, "TIT2", '\x01' + std::string("\xFF\xFE\x00\xDC", 4))) + kAudio +
           Id3v1("Qing Tian", "", ""),
       {"Qing Tian", "", "", 0}},
      {"V2PreferredOverV1WhichFillsGaps",
       Tag(3, Frame(3, "TIT2", Latin1(kQingTianGbk)) + Frame(3, "TPE1", Latin1("Jay Chou"))) +
           kAudio + Id3v1("Other", "Other", kYeHuiMeiGbk, 3),
       {"晴天", "Jay Chou", "叶惠美", 3}},
      {"Latin1ThatIsLatin1InV23",
       Tag(3, Frame(3, "TIT2", Latin1("Caf\xe9")) + Frame(3, "TPE1", Latin1("Bj\xf6rk")) +
                  Frame(3, "TALB", Latin1("Sigur R\xf3s"))),
       {"Café", "Björk", "Sigur Rós", 0}},
      {"Latin1ThatIsLatin1InId3v1",
       kAudio + Id3v1("Can\xe7\xe3o",
                      "M\xf6tley Cr\xfc"
                      "e",
                      "Beyonc\xe9", 12),
       {"Canção", "Mötley Crüe", "Beyoncé", 12}},
      {"PureAsciiPaddedWithSpaces",
       Tag(3, Frame(3, "TIT2", Latin1("Yesterday  ")) + Frame(3, "TRCK", Latin1(" 13/14"))) +
           kAudio + Id3v1("", "The Beatles", "Help!", 0, ' '),
       {"Yesterday", "The Beatles", "Help!", 13}},
      {"NoTags", kAudio, {"", "", "", 0}},
  };
}

// A failing case is named, not dumped as bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// The fixture keeps no state of its own; each Case from Cases() becomes one test.
class SongTagsCase : public testing::TestWithParam<Case> {};

// The tags of the file at `path`, as the player opens it, beside what they should be.
void ExpectTagsOf(const std::string& path, const SongTags& expected) {
  // The file is closed before the comparisons, so a failed expectation leaves no descriptor open.
  // If the open fails, the ASSERT returns from this function only.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0) << path;
  const SongTags tags = ReadSongTags(fd);
  close(fd);
  // The fields are compared one by one, so a failure names the field that differs.
  EXPECT_EQ(tags.title, expected.title);
  EXPECT_EQ(tags.artist, expected.artist);
  EXPECT_EQ(tags.album, expected.album);
  EXPECT_EQ(tags.track_number, expected.track_number);
}

// Each case gets a fresh folder, so no file of an earlier case is left around.
TEST_P(SongTagsCase, ReadsWhatTheTaggerMeant) {
  TempFolder folder;
  ExpectTagsOf(folder.Write("song.mp3", GetParam().bytes), GetParam().expected);
}

// The generator returns Case::name as the test name, so the names have to be unique and consist of
// letters, digits and underscores only, as googletest requires.
INSTANTIATE_TEST_SUITE_P(Files, SongTagsCase, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

TEST(ReadSongTags, LeavesTheFileOffsetWhereItWas) {
  TempFolder folder;
  const std::string path =
      folder.Write("song.mp3", Tag(3, Frame(3, "TIT2", Latin1("Qing Tian"))) + kAudio);
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  // Offset 7 lies inside the tag header. The check afterwards shows that ReadSongTags returns the
  // shared file offset to where it found it.
  ASSERT_EQ(lseek(fd, 7, SEEK_SET), 7);
  EXPECT_EQ(ReadSongTags(fd).title, "Qing Tian");
  EXPECT_EQ(lseek(fd, 0, SEEK_CUR), 7);
  close(fd);
}

// The file's bytes, counted as the reader asks for them.
class CountingFile : public ByteSource {
 public:
  // The size is taken once, by seeking to the end, which moves the descriptor's offset. Read uses
  // pread at explicit offsets, so that moved offset does not matter.
  explicit CountingFile(int fd) : fd_(fd), size_(static_cast<uint64_t>(lseek(fd, 0, SEEK_END))) {}
  uint64_t Size() const override { return size_; }
  // An error or the end of the file gives 0, and only bytes actually returned are counted. `read_`
  // is mutable because Read is const.
  size_t Read(uint64_t offset, uint8_t* into, size_t length) const override {
    ssize_t n = pread(fd_, into, length, static_cast<off_t>(offset));
    if (n <= 0) return 0;
    read_ += static_cast<uint64_t>(n);
    return static_cast<size_t>(n);
  }
  uint64_t BytesRead() const { return read_; }

 private:
  int fd_;
  uint64_t size_;
  mutable uint64_t read_ = 0;
};

// The picture is 16 << 20 = 16,777,216 bytes, and the text frames come after it in the file.
TEST(ReadSongTags, SkipsA16MegabyteCoverUnreadToTheTextFramesAfterIt) {
  TempFolder folder;
  const size_t picture = 16 << 20;
  std::string tag = testing_support::Id3v2Tag(picture);  // v2.3, one APIC frame
  const std::string text = Frame(3, "TIT2", Latin1(kQingTianGbk)) +
                           Frame(3, "TPE1", Latin1(kJayChouGbk)) + Frame(3, "TRCK", Latin1("2"));
  // Bytes 6 to 9 of the tag header are rewritten to hold the old body size (the size without the
  // 10-byte header) plus the text frames, so those frames fall inside the tag. The total stays
  // below the 2^28 a syncsafe size can hold.
  tag.replace(6, 4, SyncsafeBytes(static_cast<uint32_t>(tag.size() - 10 + text.size())));
  const std::string path = folder.Write("cover.mp3", tag + text + kAudio);
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  CountingFile file(fd);
  const SongTags tags = ReadSongTags(file);
  close(fd);
  EXPECT_EQ(tags.title, "晴天");
  EXPECT_EQ(tags.artist, "周杰伦");
  EXPECT_EQ(tags.track_number, 2);
  // The file is larger than the picture, yet fewer than 4096 bytes are read. This shows the
  // picture is passed over by its frame size rather than read.
  ASSERT_GT(file.Size(), picture);
  EXPECT_LT(file.BytesRead(), 4096u);
}

// This is the same arrangement as Case, with the options passed to lame in place of raw bytes.
struct LameCase {
  std::string name;
  std::string options;
  SongTags expected;
};

void PrintTo(const LameCase& c, std::ostream* os) { *os << c.name; }

class SongTagsOfLame : public testing::TestWithParam<LameCase> {};

// Each case is a 0.3-second 440 Hz tone at 128 kbit/s plus the case's tag options. An empty path
// means MakeSong produced no file, and the ASSERT then stops the test.
TEST_P(SongTagsOfLame, ReadsTheTagsLameWrote) {
  TempFolder folder;
  const std::string path =
      MakeSong(folder / "lame.mp3", Tone(0.3, 440.0, "-b 128 " + GetParam().options));
  ASSERT_FALSE(path.empty());
  ExpectTagsOf(path, GetParam().expected);
}

// The track "3/10" is expected as 3. Id3v1Only passes no --tl, so its album is expected to be
// empty.
INSTANTIATE_TEST_SUITE_P(
    Songs, SongTagsOfLame,
    testing::Values(
        LameCase{"Id3v2Only",
                 "--id3v2-only --tt 'Qing Tian' --ta 'Jay Chou' --tl 'Ye Hui Mei' --tn 3/10",
                 {"Qing Tian", "Jay Chou", "Ye Hui Mei", 3}},
        LameCase{"Id3v1Only",
                 "--id3v1-only --tt 'Qi Li Xiang' --ta 'Jay Chou' --tn 5",
                 {"Qi Li Xiang", "Jay Chou", "", 5}},
        LameCase{"Both",
                 "--add-id3v2 --tt 'Yesterday' --ta 'The Beatles' --tl 'Help!' --tn 13",
                 {"Yesterday", "The Beatles", "Help!", 13}}),
    [](const testing::TestParamInfo<LameCase>& info) { return info.param.name; });

}  // namespace
