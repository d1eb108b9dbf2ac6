// The texts the playlist commands share: the music folder read last, and the name being added
// while the playlist is filled. Both empty at start; released by the program's exit routine.
#pragma once

#include "platform/text.h"

extern Text MusicFolder;
extern Text FoundFileName;

// Gives back what both hold; runs once, during the orderly end.
void ReleasePlaylistTexts();
