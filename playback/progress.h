// The progress slider and the play modes: reports move the slider and show the mode; the end of
// a song repeats it, moves on, wraps or stops by the checked mode; the user seeks with the slider.
#pragma once

#include "platform/text.h"

// Feedback of 标签1: a report of `value` percent (0 to 100); `extra` is always 0.
void ProgressHandler(int value, int extra);
// LeftMousePressed of 滑块条1: puts the thumb under the press, before the slider reacts.
void SliderPressHandler(int x, int y, int keys);
// PositionChanged of 滑块条1: plays the selected song from the slider's percentage.
void SeekCommand();
// The path of the song that the checked mode's end-of-song action would play now, from its
// beginning; the empty text when it would play none. Asked by the playback service shortly before
// a song ends, so that the song can follow without a gap.
Text FollowingSong();
