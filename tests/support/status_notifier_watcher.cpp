// A notification area of the D-Bus kind, as a desktop without an X11 tray has one: it owns
// org.kde.StatusNotifierWatcher on the session bus, counts itself as the host that shows the
// icons, and keeps the list of icons (items) that programs register. It draws nothing; a test
// clicks an icon by calling the item's Activate or ContextMenu, as a desktop's panel does.
//
// As desktops do at odd moments: --host-later has no panel until SIGUSR1, and SIGUSR2 makes the
// panel leave while the watcher stays; --silent never answers a registration; --replaceable lets
// another watcher take the name over, which --replace does.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QStringList>
#include <QTimer>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>

namespace {
std::atomic<int> host_signal{0};  // 1: the panel comes, 2: it leaves
}  // namespace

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
    connect(&gone_, &QDBusServiceWatcher::serviceUnregistered, this,
            [this](const QString& service) {
              for (const QString& item : QStringList(items_))
                if (item.section('/', 0, 0) == service) {
                  items_.removeAll(item);
                  emit StatusNotifierItemUnregistered(item);
                }
              gone_.removeWatchedService(service);
            });
  }
  QStringList RegisteredStatusNotifierItems() const { return items_; }
  bool IsStatusNotifierHostRegistered() const { return host_; }
  bool host_ = true;
  bool silent_ = false;
  void HostCame(bool came) {
    if (host_ == came) return;
    host_ = came;
    if (came)
      emit StatusNotifierHostRegistered();
    else
      emit StatusNotifierHostUnregistered();
  }
  int ProtocolVersion() const { return 0; }

 public slots:
  void RegisterStatusNotifierItem(const QString& service_or_path) {
    if (silent_) {
      setDelayedReply(true);  // and never replied
      return;
    }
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
  // moc writes these signals' bodies, with parameter names of its own.
  // NOLINTBEGIN(readability-inconsistent-declaration-parameter-name)
  void StatusNotifierItemRegistered(const QString& item);
  void StatusNotifierItemUnregistered(const QString& item);
  // NOLINTEND(readability-inconsistent-declaration-parameter-name)
  void StatusNotifierHostRegistered();
  void StatusNotifierHostUnregistered();

 private:
  QStringList items_;
  QDBusServiceWatcher gone_;
};

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  Watcher watcher;
  auto options = QDBusConnectionInterface::DontAllowReplacement;
  auto replacing = QDBusConnectionInterface::DontQueueService;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--host-later")) watcher.host_ = false;
    if (!std::strcmp(argv[i], "--silent")) watcher.silent_ = true;
    if (!std::strcmp(argv[i], "--replaceable"))
      options = QDBusConnectionInterface::AllowReplacement;
    if (!std::strcmp(argv[i], "--replace"))
      replacing = QDBusConnectionInterface::ReplaceExistingService;
  }
  std::signal(SIGUSR1, [](int) { host_signal = 1; });
  std::signal(SIGUSR2, [](int) { host_signal = 2; });
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&watcher] {
    if (int what = host_signal.exchange(0)) watcher.HostCame(what == 1);
  });
  poll.start(20);
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.registerObject("/StatusNotifierWatcher", &watcher,
                          QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals |
                              QDBusConnection::ExportAllProperties) ||
      bus.interface()
              ->registerService("org.kde.StatusNotifierWatcher", replacing, options)
              .value() != QDBusConnectionInterface::ServiceRegistered) {
    std::fprintf(stderr,
                 "status_notifier_watcher: the bus name is taken or there is no session bus\n");
    return 1;
  }
  return QCoreApplication::exec();
}

#include "status_notifier_watcher.moc"
