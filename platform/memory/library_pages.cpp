#include "platform/memory/internal/library_pages.h"

#include <sys/mman.h>

#include <cinttypes>
#include <cstdio>
#include <vector>

namespace memory {
namespace {

struct Map {
  uintptr_t start = 0, end = 0;
  bool releasable = false;  // read-only, of the library, and no page copied to be written
};

}  // namespace

void ReleaseLibraryPages(std::string_view library) {
  FILE* smaps = std::fopen("/proc/self/smaps", "re");
  if (!smaps) return;
  std::vector<Map> maps;
  char line[4096 + 256];
  while (std::fgets(line, sizeof line, smaps)) {
    Map map;
    char perms[8] = {};
    int path_at = 0;
    // A map's first line: start-end perms offset device inode path; its fields follow.
    if (std::sscanf(line, "%" SCNxPTR "-%" SCNxPTR " %7s %*s %*s %*s %n", &map.start, &map.end,
                    perms, &path_at) >= 3 &&
        path_at > 0) {
      std::string_view path(line + path_at);
      const size_t slash = path.rfind('/');
      const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash);
      map.releasable = perms[1] == '-' && name.find(library) != std::string_view::npos;
      maps.push_back(map);
      continue;
    }
    // Pages written since the file was mapped (relocations) became the map's own anonymous
    // copies: unmapped, they would be lost.
    unsigned long kib = 0;
    if (!maps.empty() && std::sscanf(line, "Anonymous: %lu", &kib) == 1 && kib > 0)
      maps.back().releasable = false;
  }
  std::fclose(smaps);
  for (const Map& map : maps)
    if (map.releasable)
      madvise(reinterpret_cast<void*>(map.start), map.end - map.start, MADV_DONTNEED);
}

}  // namespace memory
