#include "platform/program_end.h"

#include <vector>

namespace {

// Never destroyed at exit: the clean-ups run in the platform's own order, before the process ends.
struct EndSteps {
  void (*exit_routine)() = nullptr;
  std::vector<void (*)()> cleanups;
};

EndSteps& Steps() {
  static auto* steps = new EndSteps;
  return *steps;
}

}  // namespace

void SetExitRoutine(void (*routine)()) { Steps().exit_routine = routine; }

void AtPlatformEnd(void (*cleanup)()) { Steps().cleanups.push_back(cleanup); }

void RunExitRoutine() {
  void (*routine)() = Steps().exit_routine;
  Steps().exit_routine = nullptr;
  if (routine) routine();
}

void DiscardExitRoutine() { Steps().exit_routine = nullptr; }

void RunPlatformCleanUps() {
  std::vector<void (*)()> cleanups;
  cleanups.swap(Steps().cleanups);
  for (auto it = cleanups.rbegin(); it != cleanups.rend(); ++it) (*it)();
}
