// The title, artist, album and track number that a song's file carries in its tags: an ID3v2
// tag (versions 2.2, 2.3, 2.4) at the start, an ID3v1 tag in the last 128 bytes for what the
// first does not give. Text comes out as UTF-8, GBK that Windows taggers left in Latin-1 fields
// included. Only frame headers and the wanted frames are read, each with a bound, so a large
// cover picture is skipped unread and a file whose sizes lie is read no further than its end.
#pragma once

#include <string>

#include "platform/audio/internal/mp3_scanner.h"

namespace audio {

struct SongTags {
  std::string title, artist, album;  // UTF-8; empty when the tags do not give one
  int track_number = 0;              // 1 and up; 0 when the tags do not give one
  bool operator==(const SongTags&) const = default;
};

// Reads through pread, so the file's own offset stays where it was.
SongTags ReadSongTags(int fd);
SongTags ReadSongTags(const ByteSource& source);

// Text from a tag that claims ISO-8859-1, as UTF-8: GB18030 when the bytes read as Chinese
// rather than as Latin-1 words (song_tags.cpp says how that is decided), else Latin-1.
// `filled`: the bytes fill a field of fixed length (ID3v1's), which may have cut the last
// character in half.
std::string TextFromLatin1Field(std::string_view bytes, bool filled = false);

}  // namespace audio
