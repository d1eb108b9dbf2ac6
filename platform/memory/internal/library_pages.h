// The pages of a shared library in the process's resident set. A library used for one task
// (ICU's collation, for sorting a folder's names) leaves its code and tables resident after the
// task, and the kernel maps up to 64 KiB of the file around every page read.
#pragma once

#include <string_view>

namespace memory {

// Unmaps the resident pages of every map of a file whose name holds `library` ("libicu") that
// nobody may write and that holds the file's bytes unchanged: code and read-only tables, not the
// parts the loader relocated. The maps stay in place: a later use maps each page again from the
// system's file cache, with the same bytes.
void ReleaseLibraryPages(std::string_view library);

}  // namespace memory
