// Arbitrary bytes through the song tag reader, as a whole file and as one Latin-1 field: it must
// end, stay within the bytes, and give only well-formed UTF-8 and a track number of 0 and up.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/audio/internal/song_tags.h"

namespace {

bool IsUtf8(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    const auto b = static_cast<uint8_t>(text[i]);
    const size_t length = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : 4;
    if (b >= 0xF8 || (b >= 0x80 && b < 0xC2) || i + length > text.size()) return false;
    for (size_t k = 1; k < length; ++k)
      if ((static_cast<uint8_t>(text[i + k]) & 0xC0) != 0x80) return false;
    i += length;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const audio::SongTags tags = audio::ReadSongTags(audio::MemorySource(bytes));
  for (const std::string& text : {tags.title, tags.artist, tags.album})
    if (!IsUtf8(text)) __builtin_trap();
  if (tags.track_number < 0) __builtin_trap();
  if (!IsUtf8(audio::TextFromLatin1Field(bytes.substr(0, 256)))) __builtin_trap();
  return 0;
}
