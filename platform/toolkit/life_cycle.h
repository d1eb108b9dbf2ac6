// The program's life on the platform: preparing the platform, loading the start-up window, the
// message loop, and the orderly end (exit code 0) with the exit routine of program_end.h. A fatal
// error ends it at any time instead (fatal_error.h).
#pragma once

#include "platform/program_end.h"
#include "platform/program_resources.h"
#include "platform/toolkit/window_template.h"

namespace toolkit {
class Window;
}

// Hands control to the entry routine on the user-interface thread, then carries out the orderly
// end. Returns the process's exit code (0); a fatal error ends the process with -1 instead.
int RunPlatform(int argc, char** argv, const ProgramResources& resources, int (*entry)());

// RunPlatform's first and last steps, for a host that runs the program's steps itself (tests):
// the arguments and resources that PreparePlatform uses, and the orderly end.
void SetPlatformArguments(int argc, char** argv, const ProgramResources& resources);
void EndPlatformInOrder();

// Makes the toolkit (reaching a display, or ending fatally), fixes the fonts and the program's
// directory, and checks that the window descriptions can be loaded.
void PreparePlatform();
// Builds the window, binds its events, delivers Created and the first PositionChanged, and shows
// it if its description says so. The window lives until the end of the program.
void LoadStartupWindow(const toolkit::WindowTemplate& description);
// Handles events until the start-up window is destroyed; returns at once without one.
void RunMessageLoop();

// The loaded start-up window, or nullptr before loading and after it was destroyed.
toolkit::Window* StartupWindow();
