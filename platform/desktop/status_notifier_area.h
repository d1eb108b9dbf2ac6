// A desktop's D-Bus notification area: a watcher (org.kde.StatusNotifierWatcher) on the session
// bus with a host that shows the icons, as KDE and waybar have.
#pragma once

namespace desktop {

// Asks the bus now, waiting at most a second for each answer.
bool StatusNotifierAreaPresent();

}  // namespace desktop
