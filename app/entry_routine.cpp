/*
 * Starts the program and describes it to the platform. EntryRoutine resets the floating-point
 * environment and clears the shared MusicFolder and FoundFileName, registers ReleaseProgramState
 * as the exit routine, then loads the startup window and runs the message loop.
 * StartupWindowTemplate builds that window's template once, with BindMainWindowEvents attached.
 * TazmelResources lists the same template with the product strings.
 */
#include "app/entry_routine.h"

#include <cfenv>

#include "app/event_bindings.h"
#include "app/program_state.h"
#include "app/version_info.h"
#include "ui/main_window_template.h"

int EntryRoutine() {
  PreparePlatform();
  std::fesetenv(FE_DFL_ENV);  // round to nearest, exceptions masked
  MusicFolder.clear();
  FoundFileName.clear();
  SetExitRoutine(ReleaseProgramState);
  LoadStartupWindow(StartupWindowTemplate());
  RunMessageLoop();
  return 0;
}

const toolkit::WindowTemplate& StartupWindowTemplate() {
  // A static local is initialised on the first call only, so every later call returns this same
  // object and the address stored in TazmelResources stays valid.
  static const toolkit::WindowTemplate bound = [] {
    toolkit::WindowTemplate description = MainWindowTemplate();
    description.bind_events = BindMainWindowEvents;
    return description;
  }();
  return bound;
}

const ProgramResources& TazmelResources() {
  static const toolkit::WindowTemplate* const windows[] = {&StartupWindowTemplate()};
  static const ProgramResources resources{windows, kProductName, kVersion, kFileDescription,
                                          kComments};
  return resources;
}
