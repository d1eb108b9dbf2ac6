// The playback service: at most one current playback, of one MP3 file, on threads of its own.
// Progress reports (0 to 99 while playing, 100 once when the sound has ended) are posted to the
// feedback label and arrive there as Feedback events on the user-interface thread.
//
// The path of a report: the playback thread (audio::Playback) decodes a piece of the song and
// notes the percentage its last frame reaches, with the byte count it will be heard at
// (audio::HeardReports); while the output waits for the server to take the piece, it says how much
// has been heard, and each report whose sound is about to be heard is sent. It goes to
// Label::PostFeedback, which posts an event to the label's widget; the user-interface thread then
// raises the label's Feedback, where the program's progress handler moves the slider.
#pragma once

#include <string_view>

#include "platform/text.h"

namespace toolkit {
class Label;
}

// Ends the current playback (its sound stops and it sends no more reports; its thread is gone,
// or goes as soon as a stuck read of its file returns), then starts the file at `path` (the
// program's path form) from `start` percent, held within 0 to 100, and returns at once. An empty
// path starts nothing; a file that cannot be opened plays nothing and sends no report.
void PlayFile(std::string_view path, int start, toolkit::Label& feedback);
inline void PlayFile(std::string_view path, toolkit::Label& feedback) {
  PlayFile(path, 0, feedback);
}

// `following` tells, as a song's sound is about to end, the path of the song that its end will
// play from its beginning (the program's path form), or the empty text when it plays none. That
// song's sound then follows the last sample of the one before without a gap; when the end of the
// song comes and the program plays that very song, it goes on as it is, and whatever else the
// program does is done as always. Called on the user-interface thread, a second or two before the
// end of each song; set once, before the first play.
void AskFollowingSong(Text (*following)());

// Playing -> paused (the sound stops where it is); anything else is left alone.
void PausePlayback();
// Paused -> playing (the sound goes on from there); anything else is left alone.
void ResumePlayback();

// The current playback is over and was a song without sound: its file opened but not one frame of
// MPEG audio in it decoded, though it was started before its end. A quiet song is a song.
bool PlaybackEndedWithoutSound();
