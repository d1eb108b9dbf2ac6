// The description of MainWindow: its settings and its 22 controls, read by the window builder.
#pragma once

#include "platform/toolkit/window_template.h"

// The description without event bindings; the program (app/) adds its binding table.
const toolkit::WindowTemplate& MainWindowTemplate();

// The program's icon file, the window's icon: in the window's title bar, the tray and the taskbar.
inline constexpr char kProgramIcon[] = ":/assets/tazmel.ico";
// The progress slider 滑块条1's width in pixels.
inline constexpr int kProgressSliderWidth = 288;
