// The platform's own hold on controls and windows: their widgets and the steps of a window's life
// that only the platform takes. Handlers never see these.
#pragma once

#include <functional>
#include <memory>

#include "platform/toolkit/controls.h"
#include "platform/toolkit/window.h"

class QWidget;

namespace toolkit {

struct ControlAccess {
  static QWidget* Widget(const Control& control) { return control.Widget(); }
  static QWidget* Widget(const Window& window) { return window.Widget(); }
  static void StoreThumbAndNotify(SliderBar& slider) { slider.StoreThumbAndNotify(); }
  static void Add(Window& window, std::unique_ptr<Component> component) {
    window.Add(std::move(component));
  }
  static void ShowFirstTime(Window& window) { window.ShowFirstTime(); }
  static bool Destroyed(const Window& window) { return window.destroyed_; }
  static void Destroy(Window& window) { window.Destroy(); }
  static void WhenDestroyed(Window& window, std::function<void()> action) {
    window.when_destroyed_.push_back(std::move(action));
  }
  static void DeliverPositionChanged(Window& window) { window.DeliverPositionChanged(); }
};

// The Qt widget behind a control or a window.
inline QWidget* WidgetOf(const Control& control) { return ControlAccess::Widget(control); }
inline QWidget* WidgetOf(const Window& window) { return ControlAccess::Widget(window); }
// Every slider action of the user's stores the thumb's position and raises PositionChanged.
inline void StoreThumbAndNotify(SliderBar& slider) { ControlAccess::StoreThumbAndNotify(slider); }
// The thumb put at `position` (held within the slider's range) as the user would put it: stored,
// and PositionChanged raised.
void MoveThumbAsUser(SliderBar& slider, int position);
// The window owns the component from now on.
inline void AddComponent(Window& window, std::unique_ptr<Component> component) {
  ControlAccess::Add(window, std::move(component));
}
inline void ShowFirstTime(Window& window) { ControlAccess::ShowFirstTime(window); }
inline bool IsDestroyed(const Window& window) { return ControlAccess::Destroyed(window); }
// Hides the window, removes its tray icon, stops all its events and runs the WhenDestroyed actions.
inline void DestroyWindow(Window& window) { ControlAccess::Destroy(window); }
inline void WhenDestroyed(Window& window, std::function<void()> action) {
  ControlAccess::WhenDestroyed(window, std::move(action));
}
// From the window's widget, when its place or state changed.
inline void DeliverPositionChanged(Window& window) {
  ControlAccess::DeliverPositionChanged(window);
}

}  // namespace toolkit
