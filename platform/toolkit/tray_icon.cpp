#include "platform/toolkit/tray_icon.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <QGuiApplication>
#include <QIcon>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <map>
#include <memory>

#include "platform/status_notifier/internal/status_notifier_area.h"
#include "platform/status_notifier/internal/status_notifier_item.h"
#include "platform/toolkit/internal/display_text.h"
#include "platform/toolkit/internal/icon_file.h"
#include "platform/toolkit/internal/tray.h"
#include "platform/toolkit/internal/tray_clicks.h"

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

// A window's icon: Qt's own in an X11 tray, or an item of the program's in a desktop's D-Bus area.
// Qt decides once for the whole program where its icons go, so an area that came after the first
// icon would never be given one: the icon moves to such an area as soon as it comes, and stays
// there, whatever X11 tray there is besides.
class WindowTray : public QObject {
 public:
  WindowTray(Window& window, std::vector<QImage> images, const QString& tip)
      : images_(std::move(images)), tip_(tip), clicks_(new TrayClicks(this, window)) {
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
      clicks_->Listen(x11_.get());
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
    if (item_) item_->SetLook(images_, tip_);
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
    item_ = new desktop::StatusNotifierItem(images_, tip_, this);
    connect(item_, &desktop::StatusNotifierItem::Clicked, clicks_, &TrayClicks::AreaClicked);
    x11_.reset();
    if (area_coming_) area_coming_->deleteLater();
    area_coming_ = nullptr;
  }

  std::vector<QImage> images_;
  QString tip_;
  TrayClicks* clicks_;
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

bool HasTrayIcon(const Window& window) { return Icons().contains(&window); }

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
  QString tip_text =
      tip.empty() ? QString() : DisplayText(tip.substr(0, std::min(tip.size(), kTipBytes)));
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
