// Private-profile (ini) files: "[section]" lines with "key=value" lines under them. Names match
// without regard to letter case; lines end with CR LF (LF alone is read too); a write changes
// only the one value and keeps every other line, section, key and comment as it was.
//
// Files come in UTF-8 (with or without a byte-order mark), in UTF-16 with a mark, or in GBK as
// the program wrote them on Windows, and a write keeps the encoding a file has (a new file is
// UTF-8). A file without a mark is UTF-8 where it spells the section in UTF-8, and its values are
// then taken byte for byte (folder names from the disk need not be UTF-8); else GBK where it
// spells the section in GBK; else, for a write, GBK when it is not UTF-8 but GBK throughout.
//
// Only the first MiB (kProfileLimit) of a file is looked at: a key further on is not found, and
// a longer file is not written.
#pragma once

#include <optional>
#include <string_view>

#include "platform/text.h"

// The key's value, cut to its first 10239 bytes; `fallback` (or the empty text) when the file,
// section or key is missing or unreadable. Leading bytes 0x01 to 0x20 of path, section and key
// are skipped; if one of them is then empty, nothing is read and the result is the empty text.
// Anything but a regular file by that name (a pipe, a device) reads as missing, without waiting.
Text ReadProfileText(std::string_view path, std::string_view section, std::string_view key,
                     std::optional<std::string_view> fallback = std::nullopt);

// Stores the value, creating file, section and key as needed; an empty value stays an empty
// value. The file is replaced atomically by one with its owner, group and mode; where its folder
// takes no new file, it is rewritten in place, with room reserved first. Nothing is written, and
// the result is false, for a value holding a line break, a value the file's encoding cannot hold
// exactly, a file longer than a read looks at, a file the user may not write, a file without any
// write bit (even for root), or a failed write (a full disk), which leaves the file as it was.
bool WriteProfileText(std::string_view path, std::string_view section, std::string_view key,
                      std::string_view value);
