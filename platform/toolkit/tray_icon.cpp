#include "platform/toolkit/tray_icon.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QIcon>
#include <QMouseEvent>
#include <QPixmap>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QWidget>
#include <map>
#include <memory>

#include "platform/desktop/status_notifier_area.h"
#include "platform/desktop/status_notifier_item.h"
#include "platform/display_text.h"
#include "platform/toolkit/events.h"
#include "platform/toolkit/icon_file.h"

namespace toolkit {
namespace {

constexpr size_t kTipBytes = 62;

class WindowTray;

// At most one icon a window; user-interface thread only.
// Never destroyed: a window may still be taken down by the exit-time clean-up of a host.
std::map<const Window*, std::unique_ptr<WindowTray>>& Icons() {
  static auto* icons = new std::map<const Window*, std::unique_ptr<WindowTray>>;
  return *icons;
}

QIcon IconOf(const std::vector<QImage>& images) {
  QIcon icon;
  for (const QImage& image : images) icon.addPixmap(QPixmap::fromImage(image));
  return icon;
}

// Turns what Qt's tray icon sees into the window's reports: the left button released (1), a
// double click (2), the right button released (3); presses, moves and the middle button report
// nothing, and no menu opens.
//
// On X11 the icon is a small widget of Qt's own, made again whenever a notification area appears
// (a tray started late or restarted). Qt tells of a click on the press, so the widget is learnt
// from the first press that makes the icon report, and its mouse events are taken from then on:
// they say when a button is released. A desktop's D-Bus tray has no widget; it tells of a click
// once, and two within the double-click time make a double click.
class TrayReporter : public QObject {
 public:
  TrayReporter(QObject* parent, Window& window) : QObject(parent), window_(window) {
    qApp->installEventFilter(this);
  }

  void Listen(QSystemTrayIcon* icon) {
    connect(icon, &QSystemTrayIcon::activated, this, &TrayReporter::Activated);
  }
  // A click on the icon in a desktop's D-Bus area, told by its panel.
  void AreaClicked(desktop::StatusNotifierItem::Click click) {
    pressed_ = nullptr;
    Activated(click == desktop::StatusNotifierItem::Click::Primary ? QSystemTrayIcon::Trigger
                                                                   : QSystemTrayIcon::Context);
  }

  bool eventFilter(QObject* receiver, QEvent* e) override {
    switch (e->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonDblClick:
      case QEvent::MouseButtonRelease:
      case QEvent::ContextMenu:
      case QEvent::Wheel:
        break;
      default:
        return false;
    }
    if (receiver == icon_widget_) {
      IconMouse(e);
      return true;
    }
    // The icon's widget is a window of its own, never the program's.
    if (receiver->isWidgetType() && static_cast<QWidget*>(receiver)->isWindow() && receiver != window_.Widget())
      pressed_ = e->type() == QEvent::MouseButtonPress ? receiver : nullptr;
    else if (e->type() == QEvent::MouseButtonRelease)
      pressed_ = nullptr;
    return false;
  }

 private:
  void IconMouse(QEvent* e) {
    auto button = e->type() == QEvent::ContextMenu ? Qt::NoButton : static_cast<QMouseEvent*>(e)->button();
    if (e->type() == QEvent::MouseButtonRelease && button == Qt::LeftButton) Deliver(window_.TrayEvent, 1);
    if (e->type() == QEvent::MouseButtonRelease && button == Qt::RightButton) Deliver(window_.TrayEvent, 3);
    if (e->type() == QEvent::MouseButtonDblClick && button == Qt::LeftButton) Deliver(window_.TrayEvent, 2);
  }

  void Activated(QSystemTrayIcon::ActivationReason reason) {
    if (pressed_) {
      // A press on a window of Qt's that is not yet known: the icon's new widget. Its release,
      // now taken, makes the report.
      icon_widget_ = pressed_;
      pressed_ = nullptr;
      return;
    }
    if (reason == QSystemTrayIcon::Context) return Deliver(window_.TrayEvent, 3);
    if (reason != QSystemTrayIcon::Trigger && reason != QSystemTrayIcon::DoubleClick) return;
    // The second click of a double click reports 2, then 1 as its release would.
    bool second = reason == QSystemTrayIcon::DoubleClick ||
                  (last_click_.isValid() && last_click_.elapsed() <= QApplication::doubleClickInterval());
    if (second) {
      last_click_.invalidate();
      Deliver(window_.TrayEvent, 2);
    } else {
      last_click_.start();
    }
    Deliver(window_.TrayEvent, 1);
  }

  Window& window_;
  QPointer<QObject> icon_widget_;
  QPointer<QObject> pressed_;  // the widget under a held button, while it is held
  QElapsedTimer last_click_;
};

// A window's icon: Qt's own in an X11 tray, or an item of the program's in a desktop's D-Bus area.
// Qt decides once for the whole program where its icons go, so an area that came after the first
// icon would never be given one: the icon moves to such an area as soon as it comes, and stays
// there, whatever X11 tray there is besides.
class WindowTray : public QObject {
 public:
  WindowTray(Window& window, std::vector<QImage> images, const QString& tip)
      : images_(std::move(images)), tip_(tip), reporter_(new TrayReporter(this, window)) {
    // Where a desktop has a watcher the icon goes to it, even before its panel comes. Qt is then
    // never asked to make an icon: it would wait on a frozen watcher for half a minute.
    if (desktop::StatusNotifierWatcherOnBus()) {
      MoveToArea();
      return;
    }
    // An X11 tray is reached from an X11 window only; a Wayland window waits for an area.
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
      x11_ = std::make_unique<QSystemTrayIcon>(IconOf(images_));
      x11_->setToolTip(tip_);
      reporter_->Listen(x11_.get());
      x11_->show();
    }
    area_coming_ = new QDBusServiceWatcher(QStringLiteral("org.kde.StatusNotifierWatcher"),
                                           QDBusConnection::sessionBus(),
                                           QDBusServiceWatcher::WatchForRegistration, this);
    connect(area_coming_, &QDBusServiceWatcher::serviceRegistered, this, [this] { MoveToArea(); });
  }

  void SetLook(std::vector<QImage> images, const QString& tip) {
    images_ = std::move(images);
    tip_ = tip;
    if (item_) item_->SetLook(QList<QImage>(images_.begin(), images_.end()), tip_);
    if (x11_) {
      x11_->setIcon(IconOf(images_));
      x11_->setToolTip(tip_);
    }
  }

  bool CanBringBack() const {
    if (item_) return item_->AreaPresent();
    return x11_ && QSystemTrayIcon::isSystemTrayAvailable();
  }

 private:
  void MoveToArea() {
    if (item_) return;
    item_ =
        new desktop::StatusNotifierItem(QList<QImage>(images_.begin(), images_.end()), tip_, this);
    connect(item_, &desktop::StatusNotifierItem::Clicked, reporter_, &TrayReporter::AreaClicked);
    x11_.reset();
    if (area_coming_) area_coming_->deleteLater();
    area_coming_ = nullptr;
  }

  std::vector<QImage> images_;
  QString tip_;
  TrayReporter* reporter_;
  std::unique_ptr<QSystemTrayIcon> x11_;
  desktop::StatusNotifierItem* item_ = nullptr;
  QDBusServiceWatcher* area_coming_ = nullptr;
};

}  // namespace

std::vector<QImage> TrayIconImages(std::string_view bytes, qreal ratio) {
  auto entries = ReadIconDirectory(bytes);
  if (!entries) return {};
  // A scaled screen draws the icon larger than 16 pixels: it is given every picture of the file.
  if (ratio > 1) {
    std::vector<QImage> all = ReadAllIconImages(bytes);
    if (!all.empty()) return all;
  }
  // The small-icon rule: a 16-pixel entry, else the last; once more preferring 32 pixels.
  for (int width : {16, 32}) {
    QImage image = ReadIconImage(bytes, (*entries)[ChooseIconEntry(*entries, width)]);
    if (!image.isNull()) return {image};
  }
  return {};
}

bool HasTrayIcon(const Window& window) { return Icons().count(&window) != 0; }

bool TrayCanBringBack(const Window& window) {
  auto found = Icons().find(&window);
  return found != Icons().end() && found->second->CanBringBack();
}

void RemoveTrayIcon(Window& window) { SetTrayIcon(window, nullptr); }

}  // namespace toolkit

void SetTrayIcon(toolkit::Window& window, const std::string_view* image, std::string_view tip) {
  using namespace toolkit;
  std::vector<QImage> images;
  if (image) images = TrayIconImages(*image, qApp->devicePixelRatio());
  QString tip_text = tip.empty() ? QString() : DisplayText(tip.substr(0, std::min(tip.size(), kTipBytes)));
  auto& icons = Icons();
  auto found = icons.find(&window);
  if (found == icons.end()) {
    if (images.empty()) return;
    icons.emplace(&window, std::make_unique<WindowTray>(window, std::move(images), tip_text));
  } else if (!images.empty()) {
    found->second->SetLook(std::move(images), tip_text);
  } else {
    icons.erase(found);
  }
}
