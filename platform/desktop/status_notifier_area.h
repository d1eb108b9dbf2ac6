// A desktop's D-Bus notification area: a watcher (org.kde.StatusNotifierWatcher) on the session
// bus with a host that shows the icons, as KDE and waybar have. Qt puts a tray icon there instead
// of in an X11 tray when one is present as the icon is made, and keeps it there: such an icon
// can bring a window back only while that area is on the bus.
#pragma once

#include <QDBusServiceWatcher>
#include <QObject>

namespace desktop {

// Asks the bus now, waiting at most a second for each answer.
bool StatusNotifierAreaPresent();

// Follows the area's watcher coming and going on the bus, without waiting on it.
class StatusNotifierAreaWatch : public QObject {
  Q_OBJECT
 public:
  explicit StatusNotifierAreaWatch(QObject* parent);
  bool Present() const { return present_; }

 private:
  QDBusServiceWatcher watch_;
  bool present_ = true;
};

}  // namespace desktop
