/*
 * Asks the session bus's own daemon whether any connection owns the watcher's name, the sign that
 * a notification area is there.
 */
#include "platform/desktop/status_notifier_area.h"

#include <QDBusConnection>
#include <QDBusMessage>

namespace desktop {

bool StatusNotifierWatcherOnBus() {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return false;
  auto owner = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
      QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"));
  owner << QStringLiteral("org.kde.StatusNotifierWatcher");
  // Waits at most 1000 ms. An error or timeout is no ReplyMessage, so it counts as no area.
  QDBusMessage reply = bus.call(owner, QDBus::Block, 1000);
  return reply.type() == QDBusMessage::ReplyMessage && reply.arguments().value(0).toBool();
}

}  // namespace desktop
