/*
 * Counts songs that ended without sound in a row; any song with sound resets the count.
 */
#include "playback/songs_without_sound.h"

#include "platform/audio/playback_service.h"
#include "ui/main_window.h"

namespace {
// Songs that ended in a row without sound.
int ends_without_sound = 0;
}  // namespace

bool RepeatWouldSpin() { return PlaybackEndedWithoutSound(); }

bool LoopWouldSpin() {
  if (!PlaybackEndedWithoutSound()) {
    ends_without_sound = 0;
    return false;
  }
  // Example: 3 items and a third silent end in a row give 3 >= 3.
  return ++ends_without_sound >= MainWindow().列表框1.ItemCount();
}

void ForgetSongsWithoutSound() { ends_without_sound = 0; }
