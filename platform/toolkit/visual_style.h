// The platform-drawn look of standard controls in three colour schemes, applied application-wide:
// to every existing window and to every later one, message boxes and the folder picker included.
// Lists, scroll bars, sliders and labels keep their own look.
#pragma once

enum VisualScheme : int { kBlueScheme = 1, kOliveGreenScheme = 2, kSilverScheme = 3 };

// Any value but a scheme's switches the look off. Yields true when a scheme is on afterwards.
bool SetVisualStyle(int scheme);
// The scheme in force, 0 when the look is off.
int CurrentVisualScheme();
