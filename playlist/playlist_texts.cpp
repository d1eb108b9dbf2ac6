/*
 * Defines the shared texts; swapping each with an empty Text releases its storage.
 */
#include "playlist/playlist_texts.h"

Text MusicFolder;
Text FoundFileName;

void ReleasePlaylistTexts() {
  Text().swap(MusicFolder);
  Text().swap(FoundFileName);
}
