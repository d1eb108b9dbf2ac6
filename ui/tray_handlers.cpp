#include "ui/tray_handlers.h"

#include "ui/main_window.h"

void TrayHandler(int code) {
  if (code != toolkit::Window::kTrayLeftRelease) return;
  toolkit::Window& window = MainWindow().窗口;
  // A window minimised while there was no tray to hide it in is still shown, in the taskbar: the
  // click brings it back as it does a hidden one.
  if (window.Visible() && window.WindowState() != toolkit::Window::kMinimised) {
    window.SetVisible(false);
    return;
  }
  // WindowState acts on a shown window only, so it is written after showing.
  window.SetVisible(true);
  window.SetWindowState(toolkit::Window::kCentred);
}

void RaiseHandler() {
  toolkit::Window& window = MainWindow().窗口;
  if (window.Visible() && window.WindowState() != toolkit::Window::kMinimised) return;
  window.SetVisible(true);
  window.SetWindowState(toolkit::Window::kCentred);
}

void MinimiseHandler() {
  toolkit::Window& window = MainWindow().窗口;
  if (window.WindowState() == toolkit::Window::kMinimised) window.SetVisible(false);
}
