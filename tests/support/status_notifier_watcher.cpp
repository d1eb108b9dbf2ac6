// A notification area of the D-Bus kind, as a desktop without an X11 tray has one: it owns
// org.kde.StatusNotifierWatcher on the session bus, counts itself as the host that shows the
// icons, and keeps the list of icons (items) that programs register. It draws nothing; a test
// clicks an icon by calling the item's Activate or ContextMenu, as a desktop's panel does.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QStringList>
#include <cstdio>

class Watcher : public QObject, protected QDBusContext {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
  Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ RegisteredStatusNotifierItems)
  Q_PROPERTY(bool IsStatusNotifierHostRegistered READ IsStatusNotifierHostRegistered)
  Q_PROPERTY(int ProtocolVersion READ ProtocolVersion)

 public:
  Watcher() {
    gone_.setConnection(QDBusConnection::sessionBus());
    gone_.setWatchMode(QDBusServiceWatcher::WatchForUnregistration);
    connect(&gone_, &QDBusServiceWatcher::serviceUnregistered, this, [this](const QString& service) {
      for (const QString& item : QStringList(items_))
        if (item.section('/', 0, 0) == service) {
          items_.removeAll(item);
          emit StatusNotifierItemUnregistered(item);
        }
      gone_.removeWatchedService(service);
    });
  }
  QStringList RegisteredStatusNotifierItems() const { return items_; }
  bool IsStatusNotifierHostRegistered() const { return true; }
  int ProtocolVersion() const { return 0; }

 public slots:
  void RegisterStatusNotifierItem(const QString& service_or_path) {
    // An item names its service (its object then is /StatusNotifierItem) or only its object path.
    QString item = service_or_path.startsWith('/') ? message().service() + service_or_path
                                                   : service_or_path + "/StatusNotifierItem";
    if (items_.contains(item)) return;
    items_ << item;
    gone_.addWatchedService(item.section('/', 0, 0));
    emit StatusNotifierItemRegistered(item);
  }
  void RegisterStatusNotifierHost(const QString&) {}

 signals:
  void StatusNotifierItemRegistered(const QString& item);
  void StatusNotifierItemUnregistered(const QString& item);
  void StatusNotifierHostRegistered();

 private:
  QStringList items_;
  QDBusServiceWatcher gone_;
};

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  Watcher watcher;
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.registerObject("/StatusNotifierWatcher", &watcher,
                          QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals |
                              QDBusConnection::ExportAllProperties) ||
      !bus.registerService("org.kde.StatusNotifierWatcher")) {
    std::fprintf(stderr, "status_notifier_watcher: the bus name is taken or there is no session bus\n");
    return 1;
  }
  return app.exec();
}

#include "status_notifier_watcher.moc"
