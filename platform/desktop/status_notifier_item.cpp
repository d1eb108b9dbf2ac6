/*
 * Publishes one icon on the session bus under its own name at a fixed object path, through an
 * adaptor child, and registers that name with the area's watcher. A QDBusServiceWatcher on the
 * watcher's name runs the registration again each time the watcher appears, and clears
 * area_present_ when it goes. The asynchronous reply sets area_present_. SetLook stores new images
 * and tip, then emits the item's NewIcon and NewToolTip signals so that a host reads them again.
 */
#include "platform/desktop/status_notifier_item.h"

#include <unistd.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>

#include "platform/desktop/status_notifier_item_adaptor.h"

namespace desktop {
namespace {

const QString kWatcher = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kItemPath = QStringLiteral("/StatusNotifierItem");

}  // namespace

StatusNotifierItem::StatusNotifierItem(const QList<QImage>& images, const QString& tip,
                                       bool area_present, QObject* parent)
    : QObject(parent),
      images_(images),
      tip_(tip),
      area_(kWatcher, QDBusConnection::sessionBus()),
      area_present_(area_present) {
  // Counts the items made in this process, so each gets its own bus name: the second one in
  // process 4242 is org.kde.StatusNotifierItem-4242-2.
  static int made = 0;
  service_ = QStringLiteral("org.kde.StatusNotifierItem-%1-%2").arg(getpid()).arg(++made);
  StatusNotifierItemAdaptor::RegisterTypes();
  // The adaptor is parented to this object, which owns it, and ExportAdaptors publishes it at
  // kItemPath.
  new StatusNotifierItemAdaptor(this);
  QDBusConnection bus = QDBusConnection::sessionBus();
  bus.registerObject(kItemPath, this, QDBusConnection::ExportAdaptors);
  bus.registerService(service_);
  // An area that comes (late, or again after it quit) is told of the icon at once.
  connect(&area_, &QDBusServiceWatcher::serviceRegistered, this,
          &StatusNotifierItem::RegisterWithArea);
  connect(&area_, &QDBusServiceWatcher::serviceUnregistered, this,
          [this] { area_present_ = false; });
  RegisterWithArea();
}

StatusNotifierItem::~StatusNotifierItem() {
  QDBusConnection bus = QDBusConnection::sessionBus();
  bus.unregisterObject(kItemPath);
  bus.unregisterService(service_);
}

void StatusNotifierItem::SetLook(const QList<QImage>& images, const QString& tip) {
  images_ = images;
  tip_ = tip;
  for (const char* name : {"NewIcon", "NewToolTip"}) {
    QDBusMessage changed = QDBusMessage::createSignal(
        kItemPath, QStringLiteral("org.kde.StatusNotifierItem"), QString::fromLatin1(name));
    QDBusConnection::sessionBus().send(changed);
  }
}

void StatusNotifierItem::RegisterWithArea() {
  // Asked without waiting: a panel that is slow to answer never holds the window.
  auto call =
      QDBusMessage::createMethodCall(kWatcher, QStringLiteral("/StatusNotifierWatcher"), kWatcher,
                                     QStringLiteral("RegisterStatusNotifierItem"));
  call << service_;
  auto* answer = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call), this);
  connect(answer, &QDBusPendingCallWatcher::finished, this,
          [this](QDBusPendingCallWatcher* answer) {
            // Only a reply without error sets area_present_ true. The pending-call watcher deletes
            // itself once answered.
            area_present_ = !answer->isError();
            answer->deleteLater();
          });
}

}  // namespace desktop
