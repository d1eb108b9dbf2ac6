#include "platform/desktop/status_notifier_area.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>

namespace desktop {
namespace {
const QString kWatcher = QStringLiteral("org.kde.StatusNotifierWatcher");
}  // namespace

bool StatusNotifierAreaPresent() {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return false;
  auto owner = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                              QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"));
  owner << kWatcher;
  QDBusMessage reply = bus.call(owner, QDBus::Block, 1000);
  if (reply.type() != QDBusMessage::ReplyMessage || !reply.arguments().value(0).toBool()) return false;
  auto host = QDBusMessage::createMethodCall(kWatcher, QStringLiteral("/StatusNotifierWatcher"),
                                             QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
  host << kWatcher << QStringLiteral("IsStatusNotifierHostRegistered");
  reply = bus.call(host, QDBus::Block, 1000);
  return reply.type() == QDBusMessage::ReplyMessage &&
         reply.arguments().value(0).value<QDBusVariant>().variant().toBool();
}

}  // namespace desktop
