// What drawing the window leaves behind goes back to the system while the event loop waits:
// freed heap pages and the pages of the font files read for new text.
#pragma once

namespace toolkit {

// From now on, each time the user-interface thread's event loop is about to wait: when the
// process's resident file pages grew by half a MiB since the last release (the first paint, a
// song's name in a new face, the list scrolled to new names; redrawing known text reads next to
// nothing), the font files' pages and the heap's freed pages are released. Once for the thread;
// repeats are harmless.
void ReleaseMemoryWhenIdle();

}  // namespace toolkit
