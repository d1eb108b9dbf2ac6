// What the steps of the life cycle share: the start-up, the loop, and both ends. User-interface
// thread only.
#pragma once

#include <QApplication>
#include <memory>

#include "platform/toolkit/window.h"

namespace toolkit {

struct LifeCycleState {
  int argc = 0;
  char** argv = nullptr;
  std::unique_ptr<QApplication> application;
  bool loop_started = false;
  bool ending_fatally = false;     // the error box's own loop must not be ended by a destroy
  bool toolkit_ready = false;      // the toolkit reached a display: a box can be shown
  std::unique_ptr<Window> window;  // the loaded window; kept until the end
};

// Never destroyed at exit: the orderly end releases what it holds, in its own order.
LifeCycleState& LifeCycle();

}  // namespace toolkit
