// The widget of a top-level Window.
#pragma once

#include <QDeadlineTimer>
#include <QMargins>
#include <QPixmap>
#include <QPoint>
#include <QTimer>
#include <QWidget>

#include "platform/toolkit/window_template.h"

namespace toolkit {

class Window;

// The top-level window: fixed outer size including the frame the window manager draws,
// background picture stretched over the client area, Esc closes.
class WindowWidget : public QWidget {
 public:
  WindowWidget(Window& owner, const WindowTemplate& description);
  void CentreOnScreen();
  // While hidden, checks every second that the tray is still there to bring the window back.
  void WatchTray();
  void HoldCentreWhileRestoring();

 protected:
  void paintEvent(QPaintEvent*) override;
  void keyPressEvent(QKeyEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void moveEvent(QMoveEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void changeEvent(QEvent* e) override;

 private:
  void showEvent(QShowEvent* e) override;
  void FitFrame();
  void NoticeMove();

  Window& owner_;
  QSize outer_;
  QSize content_;  // the client area never gets smaller than this
  QString background_path_;
  QPixmap background_;
  QMargins frame_;
  QPoint last_position_;
  bool fitting_ = false;
  QTimer* tray_watch_ = nullptr;
  QDeadlineTimer centre_until_;
};

}  // namespace toolkit
