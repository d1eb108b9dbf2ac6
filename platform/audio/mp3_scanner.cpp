#include "platform/audio/internal/mp3_scanner.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/audio/internal/frame_walk.h"

namespace audio {
namespace {

constexpr uint64_t kSearchWindow = 1 << 20;  // how far past the tags the first frame may lie
constexpr size_t kId3v1Size = 128;
constexpr size_t kId3v2HeaderSize = 10;  // and the size of its footer
constexpr size_t kApeFooterSize = 32;    // and the size of its header
constexpr size_t kMostLyrics3v1 = 5100;  // bytes of lyrics in a Lyrics3 v1 tag
constexpr size_t kVbriSize = 26;         // a VBRI header up to its table
constexpr size_t kSearchPiece = 16 * 1024;
// Taggers leave one tag, now and then a few in a row; a long chain of them is no song, and
// following it to its end would cost a read per tag.
constexpr int kMostTagsInARow = 64;
// The longest frame a decoder takes (free format at the highest bitrates comes near it).
constexpr size_t kLongestFrame = 3456;

// Kilobits per second by [MPEG 1 or not][layer - 1][index].
constexpr int kBitrates[2][3][16] = {
    {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},
     {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},
     {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0}},
    {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0}},
};
constexpr int kSampleRates[3] = {44100, 48000, 32000};

uint32_t BigEndian32(const uint8_t* b) {
  return static_cast<uint32_t>(b[0]) << 24 | b[1] << 16 | b[2] << 8 | b[3];
}
uint32_t BigEndian16(const uint8_t* b) { return static_cast<uint32_t>(b[0]) << 8 | b[1]; }
uint32_t LittleEndian32(const uint8_t* b) {
  return static_cast<uint32_t>(b[3]) << 24 | b[2] << 16 | b[1] << 8 | b[0];
}
// ID3v2 sizes: seven bits a byte; nothing where a byte has its top bit set.
std::optional<uint32_t> Syncsafe32(const uint8_t* b) {
  if ((b[0] | b[1] | b[2] | b[3]) >= 0x80) return std::nullopt;
  return static_cast<uint32_t>(b[0]) << 21 | b[1] << 14 | b[2] << 7 | b[3];
}

std::optional<FrameHeader> HeaderAt(const ByteSource& source, uint64_t offset) {
  uint8_t bytes[4];
  if (source.Read(offset, bytes, 4) != 4) return std::nullopt;
  return ParseFrameHeader(bytes);
}

uint32_t PaddingBytes(const FrameHeader& header) {
  return header.padding ? (header.layer == 1 ? 4 : 1) : 0;
}

// The unpadded length of the free-format frames starting with the one at `at`: the distance to
// the next header of the stream, confirmed by the header after that (or the end of the audio).
// 0 when none is found within a frame's longest length.
uint32_t FreeFrameSize(const ByteSource& source, uint64_t at, const FrameHeader& header,
                       uint64_t audio_end) {
  std::vector<uint8_t> bytes(kLongestFrame + 4);
  size_t got = source.Read(at, bytes.data(), bytes.size());
  for (size_t distance = 4; distance + 4 <= got; ++distance) {
    if (bytes[distance] != 0xFF) continue;
    auto next = ParseFrameHeader(&bytes[distance]);
    if (!Follows(header, next) || distance <= PaddingBytes(header)) continue;
    uint32_t unpadded = static_cast<uint32_t>(distance - PaddingBytes(header));
    uint64_t after = at + distance + unpadded + PaddingBytes(*next);
    if (after == audio_end || (after < audio_end && Follows(header, HeaderAt(source, after))))
      return unpadded;
  }
  return 0;
}

// Size of the ID3v2 tags at the start, footers included; 0 when there is none.
uint64_t Id3v2Size(const ByteSource& source) {
  uint64_t at = 0;
  uint8_t h[10];
  for (int tags = 0;
       tags < kMostTagsInARow && source.Read(at, h, 10) == 10 && std::memcmp(h, "ID3", 3) == 0 &&
       h[3] != 0xFF && h[4] != 0xFF && Syncsafe32(h + 6);
       ++tags)
    at += 10 + uint64_t{*Syncsafe32(h + 6)} + ((h[5] & 0x10) ? 10 : 0);
  return std::min(at, source.Size());
}

// Whether the items of an APE tag of `size` bytes (its footer's count) begin at `at` with a whole
// item: a value length that fits the tag, flags, and a key of 2 to 255 printable ASCII characters
// ended by a NUL. A footer whose size lies points at no such item.
bool ApeItemsBeginAt(const ByteSource& source, uint64_t at, uint32_t size) {
  if (size == kApeFooterSize) return true;  // a tag without items
  uint8_t item[8 + 256];
  size_t got = source.Read(at, item, std::min<size_t>(sizeof item, size - kApeFooterSize));
  size_t key_end = 8;
  while (key_end < got && item[key_end] >= 0x20 && item[key_end] <= 0x7E) ++key_end;
  uint64_t key_length = key_end - 8;
  return key_end < got && item[key_end] == 0 && key_length >= 2 && key_length <= 255 &&
         8 + key_length + 1 + LittleEndian32(item) <= size - kApeFooterSize;
}

// How many bytes the tag that ends at `end` takes: an ID3v1 tag, an APE tag (v1, or v2 with or
// without its header), a Lyrics3 tag (v1 or v2) or an ID3v2.4 tag found by its footer; 0 when no
// tag ends there, or one claims to begin before `floor` or does not match its own header.
uint64_t TrailingTagSize(const ByteSource& source, uint64_t floor, uint64_t end) {
  const uint64_t room = end - floor;
  uint8_t t[3];
  if (room >= kId3v1Size && source.Read(end - kId3v1Size, t, 3) == 3 &&
      std::memcmp(t, "TAG", 3) == 0)
    return kId3v1Size;
  // The last bytes before `end`, right-aligned: tail[32 - n] is the first of them.
  uint8_t tail[kApeFooterSize] = {};
  const size_t n = static_cast<size_t>(std::min<uint64_t>(room, kApeFooterSize));
  if (n < 9 || source.Read(end - n, tail + kApeFooterSize - n, n) != n) return 0;
  const uint8_t* last = tail + kApeFooterSize;  // one past the last byte
  auto starts_with = [&](uint64_t at, const char* text) {
    uint8_t bytes[16];
    size_t length = std::strlen(text);
    return source.Read(at, bytes, length) == length && std::memcmp(bytes, text, length) == 0;
  };
  if (n == kApeFooterSize && std::memcmp(tail, "APETAGEX", 8) == 0) {
    uint32_t version = LittleEndian32(tail + 8), size = LittleEndian32(tail + 12);
    bool has_header = (LittleEndian32(tail + 20) >> 31) != 0;
    uint64_t whole = uint64_t{size} + (has_header ? kApeFooterSize : 0);
    if ((version != 1000 && version != 2000) || size < kApeFooterSize || whole > room) return 0;
    bool whole_tag = (!has_header || starts_with(end - whole, "APETAGEX")) &&
                     ApeItemsBeginAt(source, end - size, size);
    return whole_tag ? whole : 0;
  }
  // ID3v2.4's footer: "3DI", the version, flags (the footer's among them) and size of its header.
  const uint8_t* footer = last - kId3v2HeaderSize;
  if (n >= kId3v2HeaderSize && std::memcmp(footer, "3DI", 3) == 0 && footer[3] == 4 &&
      (footer[5] & 0x10) && Syncsafe32(footer + 6)) {
    uint64_t whole = uint64_t{*Syncsafe32(footer + 6)} + 2 * kId3v2HeaderSize;
    uint8_t header[kId3v2HeaderSize];
    if (whole > room || source.Read(end - whole, header, kId3v2HeaderSize) != kId3v2HeaderSize ||
        std::memcmp(header, "ID3", 3) != 0 || std::memcmp(header + 3, footer + 3, 7) != 0)
      return 0;
    return whole;
  }
  // Lyrics3 v2: "LYRICSBEGIN" and fields, then their size in six digits and "LYRICS200".
  if (n >= 15 && std::memcmp(last - 9, "LYRICS200", 9) == 0) {
    uint64_t size = 0;
    for (const uint8_t* digit = last - 15; digit < last - 9; ++digit) {
      if (*digit < '0' || *digit > '9') return 0;
      size = size * 10 + (*digit - '0');
    }
    uint64_t whole = size + 15;
    return whole <= room && starts_with(end - whole, "LYRICSBEGIN") ? whole : 0;
  }
  // Lyrics3 v1: "LYRICSBEGIN", up to 5,100 bytes of lyrics, "LYRICSEND".
  const size_t begin_size = 11;
  if (room >= 9 + begin_size && std::memcmp(last - 9, "LYRICSEND", 9) == 0) {
    uint64_t from = end - std::min<uint64_t>(room, 9 + kMostLyrics3v1 + begin_size);
    std::vector<uint8_t> bytes(static_cast<size_t>(end - 9 - from));
    if (source.Read(from, bytes.data(), bytes.size()) != bytes.size()) return 0;
    for (size_t at = bytes.size() >= begin_size ? bytes.size() - begin_size + 1 : 0; at-- > 0;)
      if (std::memcmp(&bytes[at], "LYRICSBEGIN", begin_size) == 0) return end - (from + at);
    return 0;
  }
  return 0;
}

// Where the audio ends: before the tags appended to it, in any order, none of them before
// `floor` (the end of the tags at the start).
uint64_t AudioEnd(const ByteSource& source, uint64_t floor) {
  uint64_t end = source.Size();
  for (int tags = 0; tags < kMostTagsInARow && end > floor; ++tags) {
    uint64_t size = TrailingTagSize(source, floor, end);
    if (size == 0) break;
    end -= size;
  }
  return end;
}

// A table of contents that rises from the start of the audio towards its end.
bool Rises(const std::array<uint8_t, 100>& toc) {
  return toc[99] > 0 && std::is_sorted(toc.begin(), toc.end());
}

void ReadXing(const ByteSource& source, const FrameHeader& header, StreamLayout& layout) {
  bool mono = header.channels == 1;
  uint64_t side = header.version == 1 ? (mono ? 17 : 32) : (mono ? 9 : 17);
  uint64_t at = layout.first_frame + 4 + side;
  uint8_t tag[8];
  if (header.layer != 3 || source.Read(at, tag, 8) != 8) return;
  if (std::memcmp(tag, "Xing", 4) != 0 && std::memcmp(tag, "Info", 4) != 0) return;
  layout.xing = true;
  uint32_t flags = BigEndian32(tag + 4);
  at += 8;
  uint8_t field[4];
  if (flags & 1) {
    if (source.Read(at, field, 4) != 4) return;
    if (uint32_t frames = BigEndian32(field); frames > 0) layout.header_frames = frames;
    at += 4;
  }
  if (flags & 2) {
    if (source.Read(at, field, 4) != 4) return;
    layout.header_bytes = BigEndian32(field);
    at += 4;
  }
  if (flags & 4) {
    std::array<uint8_t, 100> toc{};
    if (source.Read(at, toc.data(), toc.size()) == toc.size() && Rises(toc)) layout.toc = toc;
    at += toc.size();
  }
  if (flags & 8) at += 4;  // a quality figure
  // LAME's tag (also written by libavcodec): the encoder's name, then at byte 21 its delay and
  // padding, 12 bits each. The decoder's own delay of 529 samples is in the padding.
  uint8_t lame[24];
  if (source.Read(at, lame, sizeof lame) != sizeof lame ||
      (std::memcmp(lame, "LAME", 4) != 0 && std::memcmp(lame, "Lavc", 4) != 0 &&
       std::memcmp(lame, "Lavf", 4) != 0))
    return;
  constexpr uint32_t kDecoderDelay = 529;
  uint32_t padding = (static_cast<uint32_t>(lame[22] & 0x0F) << 8) | lame[23];
  layout.end_padding = padding > kDecoderDelay ? padding - kDecoderDelay : 0;
}

// The header counts more bytes than the audio holds, beyond what tags it does not count (a few
// KiB) and a percent of the size: the file ends before the song it describes.
bool CutShort(const StreamLayout& layout) {
  return layout.header_bytes && *layout.header_bytes > layout.Size() + layout.Size() / 100 + 4096;
}

// Fraunhofer's header, 32 bytes past the frame header whatever the frame's version and channels:
// "VBRI", version, delay, quality (2 bytes each), bytes and frames (4 each), then the table's
// entries, their scale, the bytes of one entry and the frames of one (2 each), then the table.
// The table must lie within the frame.
void ReadVbri(const ByteSource& source, const FrameHeader& header, StreamLayout& layout) {
  uint64_t at = layout.first_frame + 4 + 32;
  uint8_t h[kVbriSize];
  if (header.layer != 3 || source.Read(at, h, kVbriSize) != kVbriSize ||
      std::memcmp(h, "VBRI", 4) != 0)
    return;
  layout.vbri = true;
  layout.header_bytes = BigEndian32(h + 10);
  if (uint32_t frames = BigEndian32(h + 14); frames > 0) layout.header_frames = frames;
  uint32_t entries = BigEndian16(h + 18), scale = BigEndian16(h + 20);
  uint32_t entry_size = BigEndian16(h + 22), per_entry = BigEndian16(h + 24);
  uint64_t table_end = at + kVbriSize + uint64_t{entries} * entry_size;
  if (entries == 0 || per_entry == 0 || entry_size == 0 || entry_size > 4 ||
      table_end > layout.first_frame + layout.first_frame_size)
    return;
  std::vector<uint8_t> bytes(size_t{entries} * entry_size);
  if (source.Read(at + kVbriSize, bytes.data(), bytes.size()) != bytes.size()) return;
  VbriTable table{per_entry, std::vector<uint64_t>(entries)};
  bool any = false;
  for (size_t i = 0; i < entries; ++i) {
    uint64_t value = 0;
    for (size_t b = 0; b < entry_size; ++b) value = value << 8 | bytes[i * entry_size + b];
    table.bytes[i] = value * scale;
    any = any || value > 0;
  }
  if (any) layout.vbri_table = std::move(table);
}

}  // namespace

size_t MemorySource::Read(uint64_t offset, uint8_t* into, size_t length) const {
  if (offset >= bytes_.size()) return 0;
  size_t n = static_cast<size_t>(std::min<uint64_t>(length, bytes_.size() - offset));
  std::memcpy(into, bytes_.data() + offset, n);
  return n;
}

std::optional<FrameHeader> ParseFrameHeader(const uint8_t b[4]) {
  if (b[0] != 0xFF || (b[1] & 0xE0) != 0xE0) return std::nullopt;
  int version_bits = (b[1] >> 3) & 3, layer_bits = (b[1] >> 1) & 3;
  int bitrate_index = b[2] >> 4, rate_index = (b[2] >> 2) & 3;
  if (version_bits == 1 || layer_bits == 0 || bitrate_index == 15 || rate_index == 3 ||
      (b[3] & 3) == 2)
    return std::nullopt;
  FrameHeader h;
  h.version = version_bits == 3 ? 1 : (version_bits == 2 ? 2 : 25);
  h.layer = 4 - layer_bits;
  h.bitrate = kBitrates[h.version == 1 ? 0 : 1][h.layer - 1][bitrate_index] * 1000;
  h.sample_rate = kSampleRates[rate_index] / (h.version == 1 ? 1 : (h.version == 2 ? 2 : 4));
  h.padding = (b[2] >> 1) & 1;
  h.channels = (b[3] >> 6) == 3 ? 1 : 2;
  h.free_format = bitrate_index == 0;
  if (h.free_format) {
    h.size = 0;
  } else if (h.layer == 1) {
    h.size = (12 * h.bitrate / h.sample_rate + h.padding) * 4;
  } else {
    int per_frame = (h.layer == 3 && h.version != 1) ? 72 : 144;
    h.size = per_frame * h.bitrate / h.sample_rate + h.padding;
  }
  return h;
}

uint32_t FrameLength(const FrameHeader& header, uint32_t free_frame_size) {
  if (!header.free_format) return header.size;
  return free_frame_size ? free_frame_size + PaddingBytes(header) : 0;
}

bool Follows(const FrameHeader& first, const std::optional<FrameHeader>& next) {
  return next && first.version == next->version && first.layer == next->layer &&
         first.sample_rate == next->sample_rate && next->free_format == first.free_format;
}

std::optional<StreamLayout> ScanStream(const ByteSource& source) {
  StreamLayout layout;
  uint64_t start = Id3v2Size(source);
  layout.audio_end = AudioEnd(source, start);
  if (start >= layout.audio_end) return std::nullopt;

  // A candidate counts only when the next frame's header agrees with it, or the candidate
  // ends the audio exactly: stray sync bytes in tags or data are not frames.
  uint64_t limit = std::min(layout.audio_end, start + kSearchWindow);
  // Read in pieces: the first frame nearly always lies at once after the tags, and a song
  // starts sooner when only that much of it is read.
  std::vector<uint8_t> piece(kSearchPiece + 3);
  for (uint64_t base = start; base < limit; base += kSearchPiece) {
    size_t length = static_cast<size_t>(std::min<uint64_t>(kSearchPiece, limit - base));
    size_t got = source.Read(base, piece.data(), length + 3);
    if (got == 0) break;  // the end, or a stop
    for (size_t i = 0; i < length && i + 4 <= got; ++i) {
      if (piece[i] != 0xFF) continue;
      auto header = ParseFrameHeader(&piece[i]);
      if (!header) continue;
      uint64_t at = base + i;
      uint32_t free_size =
          header->free_format ? FreeFrameSize(source, at, *header, layout.audio_end) : 0;
      uint32_t size = FrameLength(*header, free_size);
      uint64_t next = at + size;
      if (size == 0 || next > layout.audio_end) continue;
      if (next != layout.audio_end && !Follows(*header, HeaderAt(source, next))) continue;
      layout.first_frame = at;
      layout.first_frame_size = size;
      layout.free_frame_size = free_size;
      layout.sample_rate = header->sample_rate;
      layout.samples_per_frame =
          header->layer == 1 ? 384 : (header->layer == 3 && header->version != 1 ? 576 : 1152);
      ReadXing(source, *header, layout);
      if (!layout.xing) ReadVbri(source, *header, layout);
      if (CutShort(layout)) {
        layout.header_frames.reset();
        layout.toc.reset();
        layout.vbri_table.reset();
        layout.end_padding = 0;
      }
      uint64_t by_size = layout.Size() / layout.first_frame_size;
      layout.total_frames = std::max<uint64_t>(1, layout.header_frames.value_or(by_size));
      return layout;
    }
  }
  return std::nullopt;
}

namespace {
// The first frame header at or after `offset` within one frame's length whose next frame agrees;
// `offset` itself when there is none.
uint64_t NextFrameStart(const ByteSource& source, const StreamLayout& layout, uint64_t offset) {
  uint8_t bytes[kLongestFrame + 4];
  size_t got = source.Read(offset, bytes, sizeof bytes);
  for (size_t i = 0; i + 4 <= got; ++i) {
    auto header = ParseFrameHeader(&bytes[i]);
    if (!header || header->free_format != (layout.free_frame_size != 0)) continue;
    uint64_t next = offset + i + FrameLength(*header, layout.free_frame_size);
    if (next == layout.audio_end ||
        (next < layout.audio_end && Follows(*header, HeaderAt(source, next))))
      return offset + i;
  }
  return offset;
}

// Where frame `frame` of sound begins by a VBRI table: its entries summed, and within the entry
// that holds the frame, its share of that entry's bytes.
uint64_t VbriOffset(const StreamLayout& layout, uint64_t frame) {
  const VbriTable& table = *layout.vbri_table;
  uint64_t offset = layout.FirstSoundFrame();
  uint64_t whole = frame / table.frames_per_entry;
  for (uint64_t i = 0; i < whole && i < table.bytes.size() && offset < layout.audio_end; ++i)
    offset += table.bytes[i];
  if (whole < table.bytes.size())
    offset += table.bytes[whole] * (frame % table.frames_per_entry) / table.frames_per_entry;
  return std::min(offset, layout.audio_end);
}
}  // namespace

StartPoint StartAt(const ByteSource& source, const StreamLayout& layout, int percent) {
  uint64_t p = static_cast<uint64_t>(std::clamp(percent, 0, 100));
  uint64_t size = layout.Size();
  if (p == 0) return {layout.first_frame, 0};
  if (p == 100) return {layout.audio_end, layout.total_frames};
  uint64_t offset, counted;
  if (layout.toc) {
    // (T[a] + (T[a+1] - T[a]) × (p - a)) with a = p below 100: the entry itself, out of 256.
    uint64_t position = (*layout.toc)[p];
    offset = layout.first_frame + std::min(size, position * size / 256);
    counted = p * layout.total_frames / 100;
  } else if (layout.vbri_table) {
    counted = p * layout.total_frames / 100;
    offset = VbriOffset(layout, counted);
  } else if (layout.index) {
    // The frame itself, whole frames from the index's nearest entry before it.
    counted = p * layout.total_frames / 100;
    return {FrameOffset(source, layout, *layout.index, counted), counted};
  } else {
    counted = p * size / layout.first_frame_size / 100;
    offset = std::min(layout.audio_end, layout.first_frame + counted * layout.first_frame_size);
  }
  return {NextFrameStart(source, layout, offset), counted};
}

}  // namespace audio
