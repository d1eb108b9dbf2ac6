// The tray icon as the window and the tests see it: what the tray is given, and whether it can
// bring a hidden window back.
#pragma once

#include <QImage>
#include <string_view>
#include <vector>

#include "platform/toolkit/window.h"

namespace toolkit {
// The pictures the tray is given: the 16-pixel one by the small-icon rule, or on a screen scaled
// by more than 1 every picture of the file; none when the bytes make no icon.
std::vector<QImage> TrayIconImages(std::string_view bytes, qreal ratio);
bool HasTrayIcon(const Window& window);
// The window has a tray icon in a notification area that is there: a click can bring it back.
bool TrayCanBringBack(const Window& window);
// While the window is destroyed: same as SetTrayIcon without image or tip.
void RemoveTrayIcon(Window& window);
}  // namespace toolkit
