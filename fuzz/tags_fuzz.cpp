// Arbitrary bytes through the song tag reader, as a whole file, and through the text of bytes, as
// one Latin-1 field and as a name: it must end, stay within the bytes, and give only well-formed
// UTF-8 and a track number of 0 and up.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/audio/internal/song_tags.h"
#include "platform/text_encoding.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const audio::SongTags tags = audio::ReadSongTags(audio::MemorySource(bytes));
  for (const std::string& text : {tags.title, tags.artist, tags.album})
    if (!IsUtf8(text)) __builtin_trap();
  if (tags.track_number < 0) __builtin_trap();
  if (!IsUtf8(TextFromLatin1Field(bytes.substr(0, 256)))) __builtin_trap();
  if (!IsUtf8(TextFromLatin1Field(bytes.substr(0, 30), true))) __builtin_trap();
  if (!IsUtf8(ShownText(bytes.substr(0, 255)))) __builtin_trap();
  return 0;
}
