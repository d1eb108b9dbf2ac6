// Songs without sound: files that open but hold no MPEG audio that decodes (an empty file, a text
// named .mp3), not quiet songs, which are songs. Such a song is over as soon as it starts, so a
// mode that repeats one song or loops the list would start them one after another for ever,
// spinning; this is the one place that stops it.
#pragma once

// The song that just ended was one without sound, and repeating it would only end again at once.
bool RepeatWouldSpin();
// Counts the song that just ended: true once every song of the list has ended without sound in a
// row, so that looping on would only spin.
bool LoopWouldSpin();
// A play the user starts gives the loop a fresh round.
void ForgetSongsWithoutSound();

// `command` as the user starts it: ForgetSongsWithoutSound, then the command.
template <void (*command)()>
void StartedByUser() {
  ForgetSongsWithoutSound();
  command();
}
