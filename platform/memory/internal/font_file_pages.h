// The pages of font files in the process's resident set. FreeType reads a font through a map of
// the whole file, and the kernel maps up to 64 KiB of the file around every page read; its
// automatic hinter reads about a hundred sample glyphs of each Chinese face at first use. A few
// lines of Chinese text so keep megabytes of the two Chinese fonts mapped, long after the glyphs
// were drawn into the toolkit's own glyph cache.
#pragma once

namespace memory {

// Unmaps the resident pages of every read-only map of a font file or of a fontconfig cache file.
// The files stay in the system's file cache and the maps stay in place: a later read maps the
// page again, with the same bytes.
void ReleaseFontFilePages();

}  // namespace memory
