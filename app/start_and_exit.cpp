/*
 * Prepares the main window once it is created (style, tray icon, music folder, playlist) and ends
 * the program by asking for the window to be destroyed.
 */
#include "app/start_and_exit.h"

#include <string_view>

#include "platform/toolkit/life_cycle.h"
#include "platform/toolkit/program_icon.h"
#include "platform/toolkit/tray_icon.h"
#include "platform/toolkit/visual_style.h"
#include "playlist/music_folder.h"
#include "playlist/playlist.h"
#include "ui/main_window.h"

void MainWindowCreated() {
  SetVisualStyle(kOliveGreenScheme);
  std::string_view icon = ProgramIcon();
  SetTrayIcon(MainWindow().窗口, &icon);
  ReadMusicFolder();
  LoadPlaylist();
}

// Media controls bind this same command as their quit action.
void ExitCommand() { RequestWindowDestroy(MainWindow().窗口); }
