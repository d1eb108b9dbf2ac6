#include "platform/status_notifier/internal/status_notifier_item.h"

#include <unistd.h>

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>

#include "platform/status_notifier/internal/status_notifier_item_adaptor.h"

namespace desktop {
namespace {

const QString kWatcher = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kWatcherPath = QStringLiteral("/StatusNotifierWatcher");
const QString kItemPath = QStringLiteral("/StatusNotifierItem");
// A panel that does not answer within this is taken for a frozen one, and asked again later.
constexpr int kAnswerLimitMs = 5000;

}  // namespace

StatusNotifierItem::StatusNotifierItem(const std::vector<QImage>& images, const QString& tip,
                                       QObject* parent)
    : QObject(parent),
      images_(images),
      tip_(tip),
      area_(kWatcher, QDBusConnection::sessionBus(), QDBusServiceWatcher::WatchForOwnerChange) {
  static int made = 0;
  service_ = QStringLiteral("org.kde.StatusNotifierItem-%1-%2").arg(getpid()).arg(++made);
  StatusNotifierItemAdaptor::RegisterTypes();
  new StatusNotifierItemAdaptor(this);
  QDBusConnection bus = QDBusConnection::sessionBus();
  bus.registerObject(kItemPath, this, QDBusConnection::ExportAdaptors);
  bus.registerService(service_);
  // A watcher that comes (late, again after it quit, or taking the name over from another) is
  // told of the icon at once.
  connect(&area_, &QDBusServiceWatcher::serviceOwnerChanged, this,
          [this](const QString&, const QString&, const QString& owner) {
            registered_ = host_ = false;
            if (!owner.isEmpty()) RegisterWithArea();
          });
  // The panel that shows the icons (the host) may come after the watcher, and go before it. One
  // that comes is told of the icon again, as some watchers keep no list without a host.
  bus.connect(kWatcher, kWatcherPath, kWatcher, QStringLiteral("StatusNotifierHostRegistered"),
              this, SLOT(RegisterWithArea()));
  bus.connect(kWatcher, kWatcherPath, kWatcher, QStringLiteral("StatusNotifierHostUnregistered"),
              this, SLOT(CheckHost()));
  retry_.setSingleShot(true);
  retry_.setInterval(kAnswerLimitMs);
  connect(&retry_, &QTimer::timeout, this, &StatusNotifierItem::RegisterWithArea);
  RegisterWithArea();
}

StatusNotifierItem::~StatusNotifierItem() {
  QDBusConnection bus = QDBusConnection::sessionBus();
  bus.unregisterObject(kItemPath);
  bus.unregisterService(service_);
}

void StatusNotifierItem::SetLook(const std::vector<QImage>& images, const QString& tip) {
  images_ = images;
  tip_ = tip;
  for (const char* name : {"NewIcon", "NewToolTip"}) {
    QDBusMessage changed = QDBusMessage::createSignal(
        kItemPath, QStringLiteral("org.kde.StatusNotifierItem"), QString::fromLatin1(name));
    QDBusConnection::sessionBus().send(changed);
  }
}

void StatusNotifierItem::Ask(const QDBusMessage& call,
                             std::function<void(const QDBusMessage&)> answered) {
  // Never waited for: a panel that is slow to answer never holds the window.
  auto* pending = new QDBusPendingCallWatcher(
      QDBusConnection::sessionBus().asyncCall(call, kAnswerLimitMs), this);
  connect(pending, &QDBusPendingCallWatcher::finished, this,
          [answered = std::move(answered)](QDBusPendingCallWatcher* pending) {
            pending->deleteLater();
            answered(pending->reply());
          });
}

void StatusNotifierItem::RegisterWithArea() {
  auto call = QDBusMessage::createMethodCall(kWatcher, kWatcherPath, kWatcher,
                                             QStringLiteral("RegisterStatusNotifierItem"));
  call << service_;
  Ask(call, [this](const QDBusMessage& answer) {
    registered_ = answer.type() == QDBusMessage::ReplyMessage;
    // A frozen panel may take the icon once it runs again: it is asked again then.
    if (answer.type() == QDBusMessage::ErrorMessage &&
        answer.errorName() == QDBusError::errorString(QDBusError::NoReply))
      retry_.start();
    if (registered_) CheckHost();
  });
}

void StatusNotifierItem::CheckHost() {
  auto call = QDBusMessage::createMethodCall(kWatcher, kWatcherPath,
                                             QStringLiteral("org.freedesktop.DBus.Properties"),
                                             QStringLiteral("Get"));
  call << kWatcher << QStringLiteral("IsStatusNotifierHostRegistered");
  Ask(call, [this](const QDBusMessage& answer) {
    host_ = answer.type() == QDBusMessage::ReplyMessage &&
            answer.arguments().value(0).value<QDBusVariant>().variant().toBool();
  });
}

}  // namespace desktop
