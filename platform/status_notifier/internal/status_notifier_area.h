// A desktop's D-Bus notification area: a watcher (org.kde.StatusNotifierWatcher) on the session
// bus, with a panel (its host) that shows the icons, as KDE and waybar have.
#pragma once

namespace desktop {

// The watcher's name has an owner now. Asked of the bus itself, which always answers (within a
// second), never of the watcher, which may be frozen.
bool StatusNotifierWatcherOnBus();

}  // namespace desktop
