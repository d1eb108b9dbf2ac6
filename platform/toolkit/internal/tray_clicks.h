// Turns what the tray icon sees into the window's reports: the left button released (1), a
// double click (2), the right button released (3); presses, moves and the middle button report
// nothing, and no menu opens.
//
// On X11 the icon is a small widget of Qt's own, made again whenever a notification area appears
// (a tray started late or restarted). Qt tells of a click on the press, so the widget is learnt
// from the first press that makes the icon report, and its mouse events are taken from then on:
// they say when a button is released. A desktop's D-Bus area has no widget; its panel tells of a
// click once, and two within the double-click time make a double click.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QSystemTrayIcon>

#include "platform/status_notifier/internal/status_notifier_item.h"
#include "platform/toolkit/window.h"

namespace toolkit {

class TrayClicks : public QObject {
 public:
  TrayClicks(QObject* parent, Window& window);

  // Clicks on Qt's own icon in an X11 tray.
  void Listen(QSystemTrayIcon* icon);
  // A click on the icon in a desktop's D-Bus area, told by its panel.
  void AreaClicked(desktop::StatusNotifierItem::Click click);

  bool eventFilter(QObject* receiver, QEvent* e) override;

 private:
  void IconMouse(QEvent* e);
  void Activated(QSystemTrayIcon::ActivationReason reason);

  Window& window_;
  QPointer<QObject> icon_widget_;
  QPointer<QObject> pressed_;  // the widget under a held button, while it is held
  QElapsedTimer last_click_;
};

}  // namespace toolkit
