// Opening a file only when it is a regular one, never waiting: opening a FIFO waits for a writer,
// and opening a device may wait or set the device going.
#pragma once

#include <sys/stat.h>

// The regular file at `path` (a file-system path), opened with `flags` (non-blocking) and
// described in `info`; -1 for anything else, with errno ENOENT when nothing is there.
int OpenRegularFile(const char* path, int flags, struct stat& info);
