#include "platform/program_resources.h"

#include <atomic>

namespace {
// Read by playback threads as they connect to the sound server.
std::atomic<const ProgramResources*> current{nullptr};
}  // namespace

const ProgramResources& CurrentResources() {
  static const ProgramResources none;
  const ProgramResources* resources = current.load();
  return resources ? *resources : none;
}

void UseResources(const ProgramResources& resources) { current = &resources; }
