// A top-level window built from its template, owning its controls and components by name.
// The program reads and writes Visible and WindowState and handles three events of it. A window
// is hidden only where its tray icon can bring it back; elsewhere it stays minimised.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/toolkit/controls.h"

class QWidget;

namespace toolkit {

struct WindowTemplate;
class WindowWidget;

class Window {
 public:
  explicit Window(const WindowTemplate& description);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // WindowState's values; a centring request reads back as normal.
  enum State : int { kNormal = 0, kCentred = 1, kMinimised = 2, kMaximised = 3 };
  // TrayEvent's codes.
  enum TrayAction : int { kTrayLeftRelease = 1, kTrayDoubleClick = 2, kTrayMenu = 3 };

  // Delivered once, while loading, before the window is first shown.
  std::function<void()> Created;
  // A mouse action on the window's tray icon (a TrayAction).
  std::function<void(int code)> TrayEvent;
  // After every change of the window's place on the screen, minimising and restoring included.
  std::function<void()> PositionChanged;

  bool Visible() const;
  void SetVisible(bool visible);
  // A State; values outside them are clamped into kNormal .. kMaximised. Only stored while the
  // window is hidden, and applied when it is next shown.
  int WindowState() const;
  void SetWindowState(int state);

  // The control or component of that name and kind; a missing one is a fatal loading error.
  template <class T>
  T& Get(std::string_view name) {
    T* found = dynamic_cast<T*>(Find(name));
    if (!found) MissingComponent(name);
    return *found;
  }

 private:
  friend struct ControlAccess;
  QWidget* Widget() const;
  void Add(std::unique_ptr<Component> component);
  void ShowFirstTime();
  void Destroy();
  void DeliverPositionChanged();
  Component* Find(std::string_view name) const;
  [[noreturn]] static void MissingComponent(std::string_view name);

  WindowWidget* widget_;  // owned here; deleted with the window
  std::vector<std::unique_ptr<Component>> components_;
  bool destroyed_ = false;
  std::vector<std::function<void()>> when_destroyed_;
};

}  // namespace toolkit

// Posted: the window is destroyed once the running handler has returned; repeats are harmless.
void RequestWindowDestroy(toolkit::Window& window);
