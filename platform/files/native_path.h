// The program's paths join folders and names with the backslash; the file system's with "/".
// A backslash byte inside a name on disk is no separator, so it enters the program's texts as
// U+F05C, a private-use character (systems that join with the backslash map it the same way),
// and a U+F05C or U+F05D already in a name gets a U+F05D before it: every text leads back to
// the exact bytes it came from, names that are not UTF-8 included.
#pragma once

#include <string>
#include <string_view>

#include "platform/text.h"

// The file-system path of a program path: its backslashes are the separators.
std::string NativePath(std::string_view path);

// The program's text for a name or path as the file system gives it ("/" stays "/").
Text ProgramText(std::string_view native);

// The bytes a program text stands for, with its backslashes as they are: what a name shows.
std::string NameBytes(std::string_view text);
