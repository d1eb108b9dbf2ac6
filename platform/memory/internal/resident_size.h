// The process's resident size, read cheaply enough to be read whenever the event loop waits.
#pragma once

#include <cstddef>

namespace memory {

// Bytes of mapped files and shared memory resident in the process (RssFile + RssShmem); 0 where
// the system does not say.
size_t ResidentFileBytes();

}  // namespace memory
