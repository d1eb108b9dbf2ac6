/*
 * Drops the resident pages of font files from the process. The code reads /proc/self/maps line by
 * line and keeps maps that are readable and not writable and whose path IsFontFile accepts. Each
 * kept map's whole range is then given to madvise with MADV_DONTNEED.
 */
#include "platform/memory/internal/font_file_pages.h"

#include <sys/mman.h>

#include <array>
#include <cinttypes>
#include <cstdio>
#include <string_view>

namespace memory {
namespace {

// The file formats FreeType opens, and fontconfig's caches ("<hash>-le64.cache-9").
bool IsFontFile(std::string_view path) {
  static constexpr std::array<std::string_view, 12> kEndings = {
      ".ttf", ".ttc",    ".otf", ".otc",  ".pfa",   ".pfb",
      ".pcf", ".pcf.gz", ".bdf", ".woff", ".woff2", ".pfr"};
  // The ending must be shorter than the path, so a bare ".ttf" is not taken for a font.
  for (std::string_view ending : kEndings)
    if (path.size() > ending.size() && path.substr(path.size() - ending.size()) == ending)
      return true;
  size_t slash = path.rfind('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  // ".cache-" is looked for only in the last name, while "fontconfig" may stand anywhere in the
  // path.
  return name.find(".cache-") != std::string_view::npos &&
         path.find("fontconfig") != std::string_view::npos;
}

}  // namespace

void ReleaseFontFilePages() {
  FILE* maps = std::fopen("/proc/self/maps", "re");
  if (!maps) return;
  char line[4096 + 256];
  while (std::fgets(line, sizeof line, maps)) {
    uintptr_t start = 0, end = 0;
    char perms[8] = {};
    int path_at = 0;
    // start-end perms offset device inode path
    if (std::sscanf(line, "%" SCNxPTR "-%" SCNxPTR " %7s %*s %*s %*s %n", &start, &end, perms,
                    &path_at) < 3 ||
        path_at <= 0)
      continue;
    std::string_view path(line + path_at);
    while (!path.empty() && (path.back() == '\n' || path.back() == ' ')) path.remove_suffix(1);
    // Only maps nobody can write: unmapping their pages loses nothing.
    if (perms[0] != 'r' || perms[1] != '-' || !IsFontFile(path)) continue;
    madvise(reinterpret_cast<void*>(start), end - start, MADV_DONTNEED);
  }
  std::fclose(maps);
}

}  // namespace memory
