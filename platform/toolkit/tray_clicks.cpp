/*
 * Turns clicks on a window's notification icon into TrayEvent reports from three sources: Qt's
 * tray activation signal, the D-Bus area item's clicks through AreaClicked, and raw mouse events
 * on the icon's own widget. An application-wide filter remembers a press on any top-level Qt
 * window other than the program's. If an activation arrives while that press is held, that window
 * is taken to be the icon's widget, and from then on its mouse events are reported directly and
 * consumed. Activated works out double clicks from timing when the signal does not name them.
 */
#include "platform/toolkit/internal/tray_clicks.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

#include "platform/toolkit/internal/control_access.h"
#include "platform/toolkit/internal/events.h"

namespace toolkit {

TrayClicks::TrayClicks(QObject* parent, Window& window) : QObject(parent), window_(window) {
  // A filter on qApp sees every object's events, which is how the icon's widget is found even
  // though it is never handed to this class.
  qApp->installEventFilter(this);
}

void TrayClicks::Listen(QSystemTrayIcon* icon) {
  connect(icon, &QSystemTrayIcon::activated, this, &TrayClicks::Activated);
}

void TrayClicks::AreaClicked(desktop::StatusNotifierItem::Click click) {
  // An area click never passes through a Qt window, so any remembered press cannot belong to it.
  pressed_ = nullptr;
  Activated(click == desktop::StatusNotifierItem::Click::Primary ? QSystemTrayIcon::Trigger
                                                                 : QSystemTrayIcon::Context);
}

bool TrayClicks::eventFilter(QObject* receiver, QEvent* e) {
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
  // Once the icon's widget is known, each mouse event on it is reported here and consumed, so the
  // widget itself never receives it.
  if (receiver == icon_widget_) {
    IconMouse(e);
    return true;
  }
  // The icon's widget is a window of its own, never the program's.
  if (receiver->isWidgetType() && static_cast<QWidget*>(receiver)->isWindow() &&
      receiver != WidgetOf(window_))
    pressed_ = e->type() == QEvent::MouseButtonPress ? receiver : nullptr;
  else if (e->type() == QEvent::MouseButtonRelease)
    pressed_ = nullptr;
  // Every other event passes on unchanged.
  return false;
}

void TrayClicks::IconMouse(QEvent* e) {
  // A ContextMenu event is not a QMouseEvent, so it gets no button and matches none of the reports
  // below.
  auto button =
      e->type() == QEvent::ContextMenu ? Qt::NoButton : static_cast<QMouseEvent*>(e)->button();
  if (e->type() == QEvent::MouseButtonRelease && button == Qt::LeftButton)
    Deliver(window_.TrayEvent, Window::kTrayLeftRelease);
  if (e->type() == QEvent::MouseButtonRelease && button == Qt::RightButton)
    Deliver(window_.TrayEvent, Window::kTrayMenu);
  if (e->type() == QEvent::MouseButtonDblClick && button == Qt::LeftButton)
    Deliver(window_.TrayEvent, Window::kTrayDoubleClick);
}

void TrayClicks::Activated(QSystemTrayIcon::ActivationReason reason) {
  if (pressed_) {
    // A press on a window of Qt's that is not yet known: the icon's new widget. Its release,
    // now taken, makes the report.
    icon_widget_ = pressed_;
    pressed_ = nullptr;
    return;
  }
  if (reason == QSystemTrayIcon::Context) return Deliver(window_.TrayEvent, Window::kTrayMenu);
  // Middle clicks and any other reasons report nothing.
  if (reason != QSystemTrayIcon::Trigger && reason != QSystemTrayIcon::DoubleClick) return;
  // The second click of a double click reports 2, then 1 as its release would.
  bool second =
      reason == QSystemTrayIcon::DoubleClick ||
      (last_click_.isValid() && last_click_.elapsed() <= QApplication::doubleClickInterval());
  // Example: two triggers 300 ms apart with a 400 ms interval. The first starts the clock and
  // reports a release; the second reports a double click and then a release, and clears the clock
  // so that a third click starts a new pair.
  if (second) {
    last_click_.invalidate();
    Deliver(window_.TrayEvent, Window::kTrayDoubleClick);
  } else {
    last_click_.start();
  }
  Deliver(window_.TrayEvent, Window::kTrayLeftRelease);
}

}  // namespace toolkit
