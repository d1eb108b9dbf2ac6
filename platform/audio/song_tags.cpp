#include "platform/audio/internal/song_tags.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "platform/audio/internal/file_source.h"
#include "platform/text_encoding.h"

namespace audio {
namespace {

constexpr size_t kId3v2HeaderSize = 10;
constexpr size_t kId3v1Size = 128;
// A title, artist or album is cut at this many bytes: no tagger writes a longer one, and a frame
// size that lies must not draw a cover picture's worth of bytes into memory.
constexpr size_t kMostTextBytes = 64 * 1024;
// A v2.3 tag unsynchronised as a whole gives its frame sizes after the undoing, so its frames
// cannot be skipped by seeking: this much of it is read and undone, and what lies beyond (a
// cover picture, mostly) is left out.
constexpr size_t kMostUnsynchronisedTag = 1 << 20;
// Real tags hold tens of frames; a tag of 256 MB of empty frames must not cost a read per ten
// bytes.
constexpr int kMostFrames = 4096;

// Tag header flags.
constexpr uint8_t kUnsynchronised = 0x80;
constexpr uint8_t kExtendedHeader = 0x40;  // in v2.2 this bit means compression instead

std::string ReadAt(const ByteSource& source, uint64_t offset, size_t length) {
  std::string bytes(length, '\0');
  bytes.resize(source.Read(offset, reinterpret_cast<uint8_t*>(bytes.data()), length));
  return bytes;
}

uint8_t Byte(std::string_view bytes, size_t at) { return static_cast<uint8_t>(bytes[at]); }

uint32_t BigEndian(std::string_view bytes) {
  uint32_t value = 0;
  for (char b : bytes) value = value << 8 | static_cast<uint8_t>(b);
  return value;
}

// Seven bits a byte, the high bit of each always clear: no false sync in the tag.
uint32_t Syncsafe(std::string_view bytes) {
  uint32_t value = 0;
  for (char b : bytes) value = value << 7 | (static_cast<uint8_t>(b) & 0x7F);
  return value;
}

bool IsSyncsafe(std::string_view bytes) {
  return std::none_of(bytes.begin(), bytes.end(), [](char b) { return b & 0x80; });
}

// Unsynchronisation put a 0x00 after every 0xFF; this takes them out again.
std::string Resynchronised(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size(); ++i) {
    out.push_back(bytes[i]);
    if (Byte(bytes, i) == 0xFF && i + 1 < bytes.size() && bytes[i + 1] == '\0') ++i;
  }
  return out;
}

std::string_view UpToNul(std::string_view bytes) { return bytes.substr(0, bytes.find('\0')); }

std::string TrimmedEnd(std::string text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.pop_back();
  return text;
}

bool InRange(uint8_t b, uint8_t low, uint8_t high) { return b >= low && b <= high; }

// A code unit that tags commonly hold: printable ASCII, Latin-1 letters and signs, CJK
// punctuation and kana, CJK ideographs, full-width forms.
bool IsCommonUnit(uint32_t unit) {
  return (unit >= 0x20 && unit < 0x7F) || (unit >= 0xA0 && unit <= 0xFF) ||
         (unit >= 0x3000 && unit <= 0x30FF) || (unit >= 0x4E00 && unit <= 0x9FFF) ||
         (unit >= 0xFF00 && unit <= 0xFFEF);
}

uint32_t Unit(std::string_view bytes, size_t at, bool big_endian) {
  uint8_t first = Byte(bytes, at), second = Byte(bytes, at + 1);
  return big_endian ? first << 8 | second : second << 8 | first;
}

// Without a byte-order mark, the order that makes more of the units common ones wins;
// little-endian, what Windows writes, on a tie.
bool GuessBigEndian(std::string_view bytes) {
  int big = 0, little = 0;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    if (bytes[i] == '\0' && bytes[i + 1] == '\0') break;
    big += IsCommonUnit(Unit(bytes, i, true)) ? 1 : 0;
    little += IsCommonUnit(Unit(bytes, i, false)) ? 1 : 0;
  }
  return big > little;
}

// Up to the first NUL unit. A broken surrogate pair gives nothing: there is no truthful way to
// show it, and an empty field leaves room for the ID3v1 tag's.
std::string Utf16FieldText(std::string_view bytes, bool big_endian) {
  size_t end = 0;
  while (end + 1 < bytes.size() && (bytes[end] != '\0' || bytes[end + 1] != '\0')) end += 2;
  return Utf16Text(bytes.substr(0, end), big_endian).value_or("");
}

std::string Utf16Field(std::string_view bytes, bool big_endian) {
  if (bytes.size() >= 2 && Byte(bytes, 0) == 0xFF && Byte(bytes, 1) == 0xFE)
    return Utf16FieldText(bytes.substr(2), false);
  if (bytes.size() >= 2 && Byte(bytes, 0) == 0xFE && Byte(bytes, 1) == 0xFF)
    return Utf16FieldText(bytes.substr(2), true);
  return Utf16FieldText(bytes, big_endian);
}

// A text frame's body: an encoding byte, then the text; of several values only the first.
std::string FrameText(std::string_view body) {
  if (body.empty()) return {};
  std::string_view text = body.substr(1);
  switch (body[0]) {
    case 0:
      return TextFromLatin1Field(UpToNul(text));
    case 1:
      return Utf16Field(text, GuessBigEndian(text));
    case 2:
      return Utf16Field(text, true);
    case 3:
      // UTF-8 that is not UTF-8 is most often a Windows tagger's GBK again.
      return IsUtf8(UpToNul(text)) ? std::string(UpToNul(text))
                                   : TextFromLatin1Field(UpToNul(text));
    default:
      return {};
  }
}

// "3/12" is track 3; anything that does not start with a number is none.
int TrackNumber(std::string_view text) {
  size_t i = text.find_first_not_of(' ');
  int number = 0;
  for (; i < text.size() && InRange(static_cast<uint8_t>(text[i]), '0', '9'); ++i) {
    if (number > 99999) return 0;
    number = number * 10 + (text[i] - '0');
  }
  return number;
}

enum class Field { kTitle, kArtist, kAlbum, kTrack };

struct WantedFrame {
  std::string_view v22, v23;  // the three-letter name of v2.2, the four-letter one of v2.3 and 2.4
  Field field;
};
constexpr WantedFrame kWanted[] = {
    {"TT2", "TIT2", Field::kTitle},
    {"TP1", "TPE1", Field::kArtist},
    {"TAL", "TALB", Field::kAlbum},
    {"TRK", "TRCK", Field::kTrack},
};

bool Missing(const SongTags& tags, Field field) {
  switch (field) {
    case Field::kTitle:
      return tags.title.empty();
    case Field::kArtist:
      return tags.artist.empty();
    case Field::kAlbum:
      return tags.album.empty();
    case Field::kTrack:
      return tags.track_number == 0;
  }
  return false;
}

bool Complete(const SongTags& tags) {
  return std::none_of(std::begin(kWanted), std::end(kWanted),
                      [&](const WantedFrame& w) { return Missing(tags, w.field); });
}

// Sets the field from `text` (UTF-8) when the tags have none yet.
void Fill(SongTags& tags, Field field, const std::string& text) {
  if (!Missing(tags, field)) return;
  switch (field) {
    case Field::kTitle:
      tags.title = TrimmedEnd(text);
      break;
    case Field::kArtist:
      tags.artist = TrimmedEnd(text);
      break;
    case Field::kAlbum:
      tags.album = TrimmedEnd(text);
      break;
    case Field::kTrack:
      tags.track_number = TrackNumber(text);
      break;
  }
}

bool IsFrameName(std::string_view name) {
  return std::all_of(name.begin(), name.end(), [](char c) {
    return InRange(static_cast<uint8_t>(c), 'A', 'Z') || InRange(static_cast<uint8_t>(c), '0', '9');
  });
}

bool IsPadding(std::string_view bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](char b) { return b == '\0'; });
}

// A frame's size: plain in v2.2 and v2.3, syncsafe in v2.4, where some writers put a plain
// number all the same (`plain`). Bytes with a high bit set are no syncsafe number, whatever the
// version says.
uint64_t FrameSize(std::string_view size_bytes, int version, bool plain) {
  if (version < 4 || plain || !IsSyncsafe(size_bytes)) return BigEndian(size_bytes);
  return Syncsafe(size_bytes);
}

// Where the frames start: past the extended header that the tag's flag announces. Some writers
// set the flag with no such header: a frame name where its size should be shows it.
uint64_t FramesStart(const ByteSource& source, uint64_t at, int version, uint8_t flags) {
  if (version < 3 || !(flags & kExtendedHeader)) return at;
  const std::string size = ReadAt(source, at, 4);
  if (size.size() < 4 || IsFrameName(size)) return at;
  // v2.3 counts the bytes after the size, v2.4 the whole extended header.
  return at +
         (version == 3 ? 4 + uint64_t{BigEndian(size)} : std::max<uint64_t>(Syncsafe(size), 4));
}

struct Walk {
  int frames = 0;                // frame headers passed
  bool ended = false;            // at the tag's end or its padding, where frames do end
  bool readings_differ = false;  // a size read otherwise as a plain number
};

// Follows the v2.4 frame headers from `at` to `end`, reading every size as syncsafe or as plain.
Walk WalkFrames(const ByteSource& source, uint64_t at, uint64_t end, bool plain) {
  Walk walk;
  for (; walk.frames < kMostFrames && at < end; ++walk.frames) {
    const std::string header = ReadAt(source, at, std::min<uint64_t>(10, end - at));
    if (IsPadding(header)) break;
    if (header.size() < 10 || !IsFrameName(std::string_view(header).substr(0, 4))) return walk;
    const std::string_view size = std::string_view(header).substr(4, 4);
    walk.readings_differ = walk.readings_differ || FrameSize(size, 4, false) != BigEndian(size);
    at += 10 + FrameSize(size, 4, plain);
  }
  walk.ended = at == end || (at < end && walk.frames < kMostFrames);
  return walk;
}

// Whether a v2.4 tag's frame sizes are plain numbers: when reading them so passes more frames
// than reading them as syncsafe, or as many and only it ends where frames end. A syncsafe reading
// that lands inside a picture may well find zeros there, which look like padding, so a walk that
// ends is not enough; a whole tag of plain sizes reads as more frames.
bool PlainFrameSizes(const ByteSource& source, uint64_t at, uint64_t end) {
  const Walk syncsafe = WalkFrames(source, at, end, false);
  if (!syncsafe.readings_differ) return false;
  const Walk plain = WalkFrames(source, at, end, true);
  return plain.frames > syncsafe.frames ||
         (plain.frames == syncsafe.frames && plain.ended && !syncsafe.ended);
}

// The frames of a tag from `at` to `end`, past its header (and, for a tag unsynchronised as a
// whole, after the undoing).
void ReadFrames(const ByteSource& source, uint64_t at, uint64_t end, int version, uint8_t flags,
                SongTags& tags) {
  at = FramesStart(source, at, version, flags);
  const bool plain_sizes = version == 4 && PlainFrameSizes(source, at, end);
  const size_t header_size = version == 2 ? 6 : 10;
  const size_t name_size = version == 2 ? 3 : 4;
  for (int count = 0; count < kMostFrames && at + header_size <= end && !Complete(tags); ++count) {
    std::string header = ReadAt(source, at, header_size);
    if (header.size() < header_size) return;
    std::string_view name = std::string_view(header).substr(0, name_size);
    // Zeros are the padding; anything else that is no frame name means the frames are over.
    if (!IsFrameName(name)) return;
    const uint64_t body_at = at + header_size;
    at = body_at +
         FrameSize(std::string_view(header).substr(name_size, name_size), version, plain_sizes);
    const auto* wanted = std::find_if(std::begin(kWanted), std::end(kWanted), [&](const auto& w) {
      return (version == 2 ? w.v22 : w.v23) == name;
    });
    if (wanted == std::end(kWanted) || !Missing(tags, wanted->field)) continue;

    size_t skip = 0;  // bytes between the header and the text: group, data length
    bool unsynchronised = false;
    if (version == 3) {
      const uint8_t format = Byte(header, 9);
      if (format & 0xC0) continue;  // compressed or encrypted
      skip = (format & 0x20) ? 1 : 0;
    } else if (version == 4) {
      const uint8_t format = Byte(header, 9);
      if (format & 0x0C) continue;  // compressed or encrypted
      skip = ((format & 0x40) ? 1 : 0) + ((format & 0x01) ? 4 : 0);
      unsynchronised = (format & 0x02) || (flags & kUnsynchronised);
    }
    // A size past the tag's end is cut at it; the file's end cuts the read in any case.
    const uint64_t length = std::min(at, end) - body_at;
    if (length <= skip) continue;
    std::string body =
        ReadAt(source, body_at + skip, std::min<uint64_t>(length - skip, kMostTextBytes));
    if (unsynchronised) body = Resynchronised(body);
    Fill(tags, wanted->field, FrameText(body));
  }
}

void ReadId3v2(const ByteSource& source, SongTags& tags) {
  std::string header = ReadAt(source, 0, kId3v2HeaderSize);
  if (header.size() < kId3v2HeaderSize || header.compare(0, 3, "ID3") != 0) return;
  const int version = Byte(header, 3);
  const uint8_t flags = Byte(header, 5);
  std::string_view size_bytes = std::string_view(header).substr(6, 4);
  if (version < 2 || version > 4 || !IsSyncsafe(size_bytes)) return;
  if (version == 2 && (flags & kExtendedHeader)) return;  // v2.2 compression: no scheme was defined
  const uint64_t end =
      std::min<uint64_t>(kId3v2HeaderSize + uint64_t{Syncsafe(size_bytes)}, source.Size());
  if (end <= kId3v2HeaderSize) return;
  if (version < 4 && (flags & kUnsynchronised)) {
    std::string tag =
        Resynchronised(ReadAt(source, kId3v2HeaderSize,
                              std::min<uint64_t>(end - kId3v2HeaderSize, kMostUnsynchronisedTag)));
    ReadFrames(MemorySource(tag), 0, tag.size(), version, flags, tags);
    return;
  }
  ReadFrames(source, kId3v2HeaderSize, end, version, flags, tags);
}

// ID3v1 pads its fields with NULs or spaces.
std::string Id3v1Text(std::string_view field) {
  const std::string_view text = UpToNul(field);
  return TextFromLatin1Field(TrimmedEnd(std::string(text)), text.size() == field.size());
}

void ReadId3v1(const ByteSource& source, SongTags& tags) {
  if (source.Size() < kId3v1Size) return;
  std::string tag = ReadAt(source, source.Size() - kId3v1Size, kId3v1Size);
  if (tag.size() != kId3v1Size || tag.compare(0, 3, "TAG") != 0) return;
  std::string_view bytes(tag);
  Fill(tags, Field::kTitle, Id3v1Text(bytes.substr(3, 30)));
  Fill(tags, Field::kArtist, Id3v1Text(bytes.substr(33, 30)));
  Fill(tags, Field::kAlbum, Id3v1Text(bytes.substr(63, 30)));
  // ID3v1.1: a NUL ends the comment early and the byte after it is the track.
  if (tags.track_number == 0 && bytes[125] == '\0') tags.track_number = Byte(bytes, 126);
}

}  // namespace

SongTags ReadSongTags(const ByteSource& source) {
  SongTags tags;
  ReadId3v2(source, tags);
  if (!Complete(tags)) ReadId3v1(source, tags);
  return tags;
}

SongTags ReadSongTags(int fd) { return ReadSongTags(FileSource(fd)); }

}  // namespace audio
