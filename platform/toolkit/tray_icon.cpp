#include "platform/toolkit/tray_icon.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QIcon>
#include <QMouseEvent>
#include <QWidget>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <map>
#include <memory>
#include <optional>

#include "platform/desktop/status_notifier_area.h"
#include "platform/display_text.h"
#include "platform/toolkit/events.h"
#include "platform/toolkit/icon_file.h"

namespace toolkit {
namespace {

constexpr size_t kTipBytes = 62;

// At most one icon a window; user-interface thread only.
// Never destroyed: a window may still be taken down by the exit-time clean-up of a host.
std::map<const Window*, std::unique_ptr<QSystemTrayIcon>>& Icons() {
  static auto* icons = new std::map<const Window*, std::unique_ptr<QSystemTrayIcon>>;
  return *icons;
}

std::optional<QIcon> MakeIcon(std::string_view bytes) {
  auto entries = ReadIconDirectory(bytes);
  if (!entries) return std::nullopt;
  // The small-icon rule: a 16-pixel entry, else the last; once more preferring 32 pixels.
  for (int width : {16, 32}) {
    QImage image = ReadIconImage(bytes, (*entries)[ChooseIconEntry(*entries, width)]);
    if (!image.isNull()) return QIcon(QPixmap::fromImage(image));
  }
  return std::nullopt;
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
  TrayReporter(QSystemTrayIcon* icon, Window& window) : QObject(icon), window_(window) {
    qApp->installEventFilter(this);
    connect(icon, &QSystemTrayIcon::activated, this, &TrayReporter::Activated);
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

}  // namespace

bool HasTrayIcon(const Window& window) { return Icons().count(&window) != 0; }

bool TrayCanBringBack(const Window& window) {
  auto found = Icons().find(&window);
  if (found == Icons().end()) return false;
  // An icon in a desktop's D-Bus area stays there, whatever X11 tray there is besides.
  if (auto* area = found->second->findChild<desktop::StatusNotifierAreaWatch*>()) return area->Present();
  return QSystemTrayIcon::isSystemTrayAvailable();
}

void RemoveTrayIcon(Window& window) { SetTrayIcon(window, nullptr); }

}  // namespace toolkit

void SetTrayIcon(toolkit::Window& window, const std::string_view* image, std::string_view tip) {
  using namespace toolkit;
  std::optional<QIcon> icon;
  if (image) icon = MakeIcon(*image);
  QString tip_text = tip.empty() ? QString() : DisplayText(tip.substr(0, std::min(tip.size(), kTipBytes)));
  auto& icons = Icons();
  auto found = icons.find(&window);
  if (found == icons.end()) {
    if (!icon) return;
    bool in_desktop_area = desktop::StatusNotifierAreaPresent();  // as Qt decides where the icon goes
    auto tray = std::make_unique<QSystemTrayIcon>(*icon);
    if (in_desktop_area) new desktop::StatusNotifierAreaWatch(tray.get());
    tray->setToolTip(tip_text);
    new TrayReporter(tray.get(), window);
    tray->show();
    icons.emplace(&window, std::move(tray));
  } else if (icon) {
    found->second->setIcon(*icon);
    found->second->setToolTip(tip_text);
  } else {
    icons.erase(found);
  }
}
