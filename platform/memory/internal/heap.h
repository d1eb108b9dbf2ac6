// The process's heap (glibc malloc): kept from swelling, and its freed pages given back.
#pragma once

namespace memory {

// Called once, before any thread starts. Blocks of 128 KiB and more (pictures, a long playlist's
// rows) always get pages of their own, which go back to the system when freed; without this,
// freeing the background's full-size picture raises that limit to its size for good, and the
// blocks that follow stay on the heap after they are freed.
void KeepHeapSmall();

// Gives the freed pages of every arena back to the system: the garbage of start-up.
void ReleaseFreedHeap();

}  // namespace memory
