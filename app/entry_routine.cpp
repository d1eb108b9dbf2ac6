#include "app/entry_routine.h"

#include <cfenv>

#include "app/event_bindings.h"
#include "app/product_identity.h"
#include "playlist/playlist_texts.h"
#include "ui/main_window_template.h"

int EntryRoutine() {
  PreparePlatform();
  std::fesetenv(FE_DFL_ENV);  // round to nearest, exceptions masked
  MusicFolder.clear();
  FoundFileName.clear();
  SetExitRoutine(ReleasePlaylistTexts);
  LoadStartupWindow(StartupWindowTemplate());
  RunMessageLoop();
  return 0;
}

const toolkit::WindowTemplate& StartupWindowTemplate() {
  static const toolkit::WindowTemplate bound = [] {
    toolkit::WindowTemplate description = MainWindowTemplate();
    description.bind_events = BindMainWindowEvents;
    return description;
  }();
  return bound;
}

const ProgramResources& TazmelResources() {
  static const toolkit::WindowTemplate* const windows[] = {&StartupWindowTemplate()};
  static const ProgramResources resources{.windows = windows,
                                          .product_name = kProductName,
                                          .version = kVersion,
                                          .description = kFileDescription,
                                          .comments = kComments,
                                          .desktop_id = kDesktopId,
                                          .bus_name = kBusName,
                                          .bus_path = kBusPath,
                                          .icon = kProgramIcon};
  return resources;
}
