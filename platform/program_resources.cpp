#include "platform/program_resources.h"

namespace {
const ProgramResources* current = nullptr;
}  // namespace

const ProgramResources& CurrentResources() {
  static const ProgramResources none;
  return current ? *current : none;
}

void UseResources(const ProgramResources& resources) { current = &resources; }
