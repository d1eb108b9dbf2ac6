// The Window the program sees: Visible, WindowState, its components by name, and its end.
#include "platform/toolkit/window.h"

#include <QMetaObject>
#include <algorithm>

#include "platform/fatal_error.h"
#include "platform/toolkit/internal/control_access.h"
#include "platform/toolkit/internal/events.h"
#include "platform/toolkit/internal/tray.h"
#include "platform/toolkit/internal/window_widget.h"

namespace toolkit {

// The widget is created holding a reference back to this Window; it is kept by raw pointer and
// deleted in the destructor.
Window::Window(const WindowTemplate& description) : widget_(new WindowWidget(*this, description)) {}

Window::~Window() {
  // Tray icons are looked up by this Window's address, so the icon is removed while that address
  // still names this window.
  RemoveTrayIcon(*this);
  components_.clear();
  delete widget_;
}

void Window::Add(std::unique_ptr<Component> component) {
  components_.push_back(std::move(component));
}

Component* Window::Find(std::string_view name) const {
  // A linear search: if two components share a name, the first one added wins.
  for (const auto& component : components_)
    if (component->Name() == name) return component.get();
  return nullptr;
}

// Any missing component is fatal, whatever its name.
void Window::MissingComponent(std::string_view) { ReportFatalError("载入启动窗口失败", 0); }

QWidget* Window::Widget() const { return widget_; }

bool Window::Visible() const { return widget_->isVisible(); }

void Window::SetVisible(bool visible) {
  // After Destroy the window never shows again, and a request that matches the current visibility
  // does nothing.
  if (destroyed_ || visible == widget_->isVisible()) return;
  if (visible) {
    widget_->show();
    // Raising and activating bring the window in front of others and give it the keyboard focus.
    widget_->raise();
    widget_->activateWindow();
  } else if (TrayCanBringBack(*this)) {
    // Many desktops have no notification area: a window is hidden only where its tray icon can
    // bring it back; elsewhere a minimised window just stays minimised.
    widget_->hide();
    widget_->WatchTray();
  }
}

int Window::WindowState() const {
  Qt::WindowStates state = widget_->windowState();
  // Minimised is tested before maximised, so a window minimised from the maximised state reports
  // kMinimised.
  if (state & Qt::WindowMinimized) return kMinimised;
  if (state & Qt::WindowMaximized) return kMaximised;
  return kNormal;
}

void Window::SetWindowState(int state) {
  // The clamp maps out-of-range values to the nearest state, so 7 becomes kMaximised and -3
  // becomes kNormal, before the value indexes kStored.
  state = std::clamp<int>(state, kNormal, kMaximised);
  if (destroyed_) return;
  if (!widget_->isVisible()) {
    // Hidden: only stored, applied by the next show.
    static const Qt::WindowState kStored[] = {Qt::WindowNoState, Qt::WindowNoState,
                                              Qt::WindowMinimized, Qt::WindowMaximized};
    // Centred is stored as the plain normal state, so a hidden window does not remember to centre
    // itself.
    widget_->setWindowState(kStored[state]);
    return;
  }
  switch (state) {
    case kNormal:
      // showNormal is called only when leaving the minimised or maximised state, so a window that
      // is already normal is left alone.
      if (WindowState() != kNormal) widget_->showNormal();
      break;
    case kCentred:
      if (WindowState() != kNormal) {
        widget_->showNormal();
        widget_->HoldCentreWhileRestoring();
      }
      // Centring happens on every call with kCentred, including for a window that was already
      // normal.
      widget_->CentreOnScreen();
      break;
    case kMinimised:
      widget_->showMinimized();
      break;
    case kMaximised:
      widget_->showMaximized();
      break;
  }
}

void Window::ShowFirstTime() {
  // Unlike SetVisible, the first show does not raise the window and ignores the destroyed flag.
  widget_->show();
  widget_->activateWindow();
}

void Window::DeliverPositionChanged() {
  // Nothing is reported once the window has been destroyed.
  if (!destroyed_) Deliver(PositionChanged);
}

void Window::Destroy() {
  if (destroyed_) return;
  // The flag is set first, so a call made again from inside an action does nothing.
  destroyed_ = true;
  RemoveTrayIcon(*this);
  // The widget is only hidden here; it is deleted only by the destructor.
  widget_->hide();
  for (auto& action : when_destroyed_) action();
}

}  // namespace toolkit

void RequestWindowDestroy(toolkit::Window& window) {
  // The check is made now and again when the queued call runs, so two requests in a row destroy
  // the window once.
  if (toolkit::IsDestroyed(window)) return;
  // Queued on the widget so that destruction runs later from the event loop, never inside the
  // caller. The Window is captured by reference, so it must still exist when the call runs.
  QMetaObject::invokeMethod(
      toolkit::WidgetOf(window),
      [&window] {
        if (!toolkit::IsDestroyed(window)) toolkit::DestroyWindow(window);
      },
      Qt::QueuedConnection);
}
