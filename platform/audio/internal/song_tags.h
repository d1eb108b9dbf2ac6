// The title, artist, album and track number that a song's file carries in its tags: an ID3v2
// tag (versions 2.2, 2.3, 2.4) at the start, an ID3v1 tag in the last 128 bytes for what the
// first does not give. Text comes out as UTF-8, whatever other writers left in fields that claim
// Latin-1 (TextFromLatin1Field tells UTF-8, GBK and Latin-1 apart). Only frame headers and the
// wanted frames are read, each with a bound, so a large cover picture is skipped unread and a
// file whose sizes lie is read no further than its end.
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
// A playback reads through its own source, which stops giving bytes when the playback stops.
SongTags ReadSongTags(const ByteSource& source);

}  // namespace audio
