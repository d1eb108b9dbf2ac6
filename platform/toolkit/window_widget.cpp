// The top-level window's widget: its frame fitted to the outer size, centring, the background
// picture, Esc and close, and the watch on the tray while it is hidden.
#include "platform/toolkit/internal/window_widget.h"

#include <QCloseEvent>
#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <algorithm>

#include "platform/toolkit/internal/control_access.h"
#include "platform/toolkit/internal/icon_file.h"
#include "platform/toolkit/internal/tray.h"

namespace toolkit {
namespace {

// The same picture drawn twice as fine ("name@2x.jpg" beside "name.jpg"), where there is one.
QString FinePicture(const QString& path) {
  qsizetype dot = path.lastIndexOf('.');
  QString fine = dot < 0 ? path + "@2x" : path.left(dot) + "@2x" + path.mid(dot);
  return QFile::exists(fine) ? fine : path;
}

}  // namespace

WindowWidget::WindowWidget(Window& owner, const WindowTemplate& description)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                           Qt::WindowCloseButtonHint),
      owner_(owner),
      outer_(description.outer_width, description.outer_height),
      content_(description.content_width, description.content_height),
      background_path_(QString::fromUtf8(description.background)) {
  setObjectName(QString::fromUtf8(description.name));
  setWindowTitle(QString::fromUtf8(description.caption));
  setAttribute(Qt::WA_OpaquePaintEvent);
  QFile icon_file(QString::fromUtf8(description.icon));
  if (icon_file.open(QIODevice::ReadOnly)) {
    QByteArray bytes = icon_file.readAll();
    setWindowIcon(IconOf(ReadAllIconImages(std::string_view(bytes.constData(), bytes.size()))));
  }
  setFixedSize(outer_);  // until the window manager tells its frame
  CentreOnScreen();
  last_position_ = pos();
}

void WindowWidget::CentreOnScreen() {
  // The whole primary screen and the outer rectangle; signed division truncates toward zero.
  // The primary screen need not start at the desktop's origin (a second screen left of it).
  QRect screen = QGuiApplication::primaryScreen()->geometry();
  QSize outer = frameGeometry().size();
  if (!isVisible()) outer = outer_;
  QPoint centre = screen.topLeft() + QPoint((screen.width() - outer.width()) / 2,
                                            (screen.height() - outer.height()) / 2);
  if (pos() != centre) move(centre);
}

void WindowWidget::WatchTray() {
  if (!tray_watch_) {
    tray_watch_ = new QTimer(this);
    tray_watch_->setInterval(1000);
    // The notification area went away while the window was hidden: show the window again.
    connect(tray_watch_, &QTimer::timeout, this, [this] {
      if (isVisible()) return tray_watch_->stop();
      if (!IsDestroyed(owner_) && !TrayCanBringBack(owner_)) {
        tray_watch_->stop();
        showNormal();
        raise();
        activateWindow();
      }
    });
  }
  tray_watch_->start();
}

void WindowWidget::paintEvent(QPaintEvent*) {
  // The picture stretched to the client area, kept only at that size in the screen's own pixels:
  // the original is read again from the program's resources if the client area or the screen's
  // scale ever changes. A scaled screen gets the picture drawn finer, never the small one enlarged.
  qreal ratio = devicePixelRatioF();
  QSize pixels = size() * ratio;
  if (background_.size() != pixels) {
    QImage original(ratio > 1 ? FinePicture(background_path_) : background_path_);
    background_ =
        QPixmap::fromImage(original.isNull() ? original
                                             : original.scaled(pixels, Qt::IgnoreAspectRatio,
                                                               Qt::SmoothTransformation));
    background_.setDevicePixelRatio(ratio);
  }
  QPainter painter(this);
  painter.fillRect(rect(), palette().button());
  painter.drawPixmap(0, 0, background_);
}

void WindowWidget::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
    close();
    return;
  }
  QWidget::keyPressEvent(e);
}

void WindowWidget::closeEvent(QCloseEvent* e) {
  // No handler refuses a close request: it is always granted and destroys the window.
  e->accept();
  DestroyWindow(owner_);
}

void WindowWidget::moveEvent(QMoveEvent* e) {
  QWidget::moveEvent(e);
  FitFrame();
  if (!centre_until_.hasExpired()) CentreOnScreen();
  NoticeMove();
}

void WindowWidget::HoldCentreWhileRestoring() {
  // The window manager places a window that comes back from minimised as it likes, after the
  // program has centred it; for a moment the window is put back in the centre.
  centre_until_ = QDeadlineTimer(1000);
}

void WindowWidget::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  FitFrame();
}

void WindowWidget::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  FitFrame();
}

void WindowWidget::changeEvent(QEvent* e) {
  QWidget::changeEvent(e);
  if (e->type() == QEvent::WindowStateChange) DeliverPositionChanged(owner_);
}

void WindowWidget::NoticeMove() {
  if (fitting_ || pos() == last_position_) return;
  last_position_ = pos();
  DeliverPositionChanged(owner_);
}

void WindowWidget::FitFrame() {
  // Once the window manager has framed the window, the client area is what the fixed outer
  // size leaves inside the frame, or what the controls need if that is more. The frame's top-left
  // corner does not move.
  if (fitting_ || !isVisible()) return;
  QMargins frame(
      geometry().left() - frameGeometry().left(), geometry().top() - frameGeometry().top(),
      frameGeometry().right() - geometry().right(), frameGeometry().bottom() - geometry().bottom());
  // A frame of nothing is what an unmapped window reports: it keeps the frame known last.
  if (frame == frame_ || frame.isNull()) return;
  bool first = frame_.isNull();
  frame_ = frame;
  fitting_ = true;
  // A thick title bar would clip the playlist: the window then grows just enough to hold it.
  setFixedSize(std::max(outer_.width() - frame.left() - frame.right(), content_.width()),
               std::max(outer_.height() - frame.top() - frame.bottom(), content_.height()));
  // Created centred: with the frame now known, centre the outer rectangle.
  if (first) CentreOnScreen();
  fitting_ = false;
  last_position_ = pos();
}

}  // namespace toolkit
