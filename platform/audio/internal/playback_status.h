// What the playback service is doing, for the platform's own observers (the desktop's media
// controls); the program itself only reads progress reports. The service keeps it, beside
// PlayFile in playback_service.cpp.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "platform/audio/internal/song_tags.h"

enum class PlaybackStatus { kStopped, kPlaying, kPaused };

// User-interface thread.
PlaybackStatus CurrentPlaybackStatus();

// `changed` runs after the status may have changed: on the user-interface thread for a play,
// pause or continue, on a playback thread when a song ends. One watcher, set before the first
// play and kept to the end.
void WatchPlaybackStatus(std::function<void()> changed);

// The current song's length and the place in it being heard, in microseconds; 0 without one (none
// has started, or it is over), or before its file has been read.
int64_t CurrentSongLength();
int64_t CurrentSongPosition();
// The current song's tags: none (empty) without one (as above); nothing until they have been read,
// which is shortly after its sound has started (the watcher is then called).
std::optional<audio::SongTags> CurrentSongTags();
// A new number with every playback started, a seek's included.
uint64_t PlaybacksStarted();
// A new number with every playback of another file than the playback before: two songs of one
// name from two folders are two songs.
uint64_t FilesStarted();
