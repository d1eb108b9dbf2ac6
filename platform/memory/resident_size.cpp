/*
 * Gives the third field of /proc/self/statm, the resident shared pages, in bytes.
 */
#include "platform/memory/internal/resident_size.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace memory {

size_t ResidentFileBytes() {
  // Kept open: one read a call.
  static const int statm = open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
  if (statm < 0) return 0;
  char text[128];
  ssize_t got = pread(statm, text, sizeof text - 1, 0);
  if (got <= 0) return 0;
  // Terminates the text for sscanf.
  text[got] = '\0';
  unsigned long size = 0, resident = 0, shared = 0;
  if (std::sscanf(text, "%lu %lu %lu", &size, &resident, &shared) != 3) return 0;
  // For example, 2500 pages of 4096 bytes give 10240000.
  return static_cast<size_t>(shared) * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

}  // namespace memory
