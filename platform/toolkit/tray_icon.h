// The window's icon in the notification area (tray): put up, replaced or removed by SetTrayIcon,
// reporting mouse actions to the window as TrayEvent (a Window::TrayAction).
#pragma once

#include <string_view>

#include "platform/toolkit/window.h"

// image: the bytes of an icon file, or nullptr for none; tip: at most its first 62 bytes are kept.
void SetTrayIcon(toolkit::Window& window, const std::string_view* image, std::string_view tip = {});
