#include "platform/memory/internal/heap.h"

#include <malloc.h>

namespace memory {

namespace {
constexpr int kOwnPagesFrom = 128 * 1024;  // glibc's own starting value, kept fixed
}  // namespace

void KeepHeapSmall() {
  // Setting either value turns off glibc's raising of both.
  mallopt(M_MMAP_THRESHOLD, kOwnPagesFrom);
  mallopt(M_TRIM_THRESHOLD, kOwnPagesFrom);
}

void ReleaseFreedHeap() { malloc_trim(0); }

}  // namespace memory
