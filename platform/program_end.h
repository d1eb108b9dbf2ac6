// What both ways of ending run: the orderly end runs the program's exit routine, then the
// platform's clean-ups; a fatal end forgets the exit routine and runs the clean-ups only.
// User-interface thread.
#pragma once

// The program's exit routine; the orderly end runs it once.
void SetExitRoutine(void (*routine)());
// A service of the platform (the playback service, the mixer) stops its threads and connections
// here at the end, after the exit routine; the latest registered runs first.
void AtPlatformEnd(void (*cleanup)());

// Runs the exit routine, if one is set and not run yet.
void RunExitRoutine();
// The exit routine will never run.
void DiscardExitRoutine();
// Runs every clean-up registered so far, once.
void RunPlatformCleanUps();
