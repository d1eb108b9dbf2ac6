/*
 * Keeps a nesting count: events stay suppressed until every raise has been lowered.
 */
#include "platform/toolkit/internal/events.h"

namespace toolkit {
namespace {
int suppression = 0;  // user-interface thread only
}

bool EventsSuppressed() { return suppression > 0; }
void RaiseSuppression() { ++suppression; }
void LowerSuppression() {
  // A lower at zero does nothing, so the count never goes below zero.
  if (suppression > 0) --suppression;
}

}  // namespace toolkit
