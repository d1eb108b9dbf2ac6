// The loaded window, the message loop and the orderly end (exit code 0).
#include "platform/toolkit/life_cycle.h"

#include <QApplication>
#include <memory>

#include "platform/fatal_error.h"
#include "platform/toolkit/internal/control_access.h"
#include "platform/toolkit/internal/events.h"
#include "platform/toolkit/internal/idle_memory_release.h"
#include "platform/toolkit/internal/life_cycle_state.h"
#include "platform/toolkit/internal/window_builder.h"
#include "platform/toolkit/window.h"

namespace toolkit {
LifeCycleState& LifeCycle() {
  static auto* state = new LifeCycleState;
  return *state;
}
}  // namespace toolkit

using toolkit::LifeCycle;
using toolkit::LifeCycleState;

void SetPlatformArguments(int argc, char** argv, const ProgramResources& resources) {
  LifeCycleState& state = LifeCycle();
  state.argc = argc;
  state.argv = argv;
  UseResources(resources);
}

void EndPlatformInOrder() {
  LifeCycleState& state = LifeCycle();
  toolkit::RaiseSuppression();
  RunExitRoutine();
  RunPlatformCleanUps();
  state.window.reset();
  state.application.reset();
}

int RunPlatform(int argc, char** argv, const ProgramResources& resources, int (*entry)()) {
  SetPlatformArguments(argc, argv, resources);
  entry();
  EndPlatformInOrder();
  return 0;
}

toolkit::Window* StartupWindow() {
  toolkit::Window* window = LifeCycle().window.get();
  return window && !toolkit::IsDestroyed(*window) ? window : nullptr;
}

void LoadStartupWindow(const toolkit::WindowTemplate& description) {
  LifeCycleState& state = LifeCycle();
  std::unique_ptr<toolkit::Window> window;
  {
    toolkit::SuppressionScope loading;
    window = toolkit::BuildWindow(description);
    if (!window || !toolkit::WidgetOf(*window)) ReportFatalError("载入启动窗口失败", 0);
    if (description.bind_events) description.bind_events(*window);
    // With the loop running and the window gone, the loop ends; the error box's own loop does not.
    // Last, after whatever the bindings do as the window goes.
    toolkit::WhenDestroyed(*window, [] {
      if (LifeCycle().loop_started && !LifeCycle().ending_fatally) QCoreApplication::exit(0);
    });
  }
  state.window = std::move(window);
  toolkit::Window& loaded = *state.window;
  toolkit::Deliver(loaded.Created);
  if (toolkit::IsDestroyed(loaded)) return;
  toolkit::DeliverPositionChanged(loaded);
  if (toolkit::IsDestroyed(loaded)) return;
  // The size-change event follows here; this program handles none.
  if (description.visible) toolkit::ShowFirstTime(loaded);
}

void RunMessageLoop() {
  LifeCycle().loop_started = true;
  if (!StartupWindow()) return;
  toolkit::ReleaseMemoryWhenIdle();
  QApplication::exec();
}
