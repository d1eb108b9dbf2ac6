// Fatal errors: the program ends at once with exit code -1, after a box says why (or, before the
// toolkit has reached a display, standard error does). The exit routine is not run; the
// platform's own clean-ups are. Callable from any layer of the platform; the toolkit shows the box.
#pragma once

#include <cstddef>
#include <string_view>

#include "platform/text.h"

[[noreturn]] void ReportFatalError(std::string_view message, int code);
// A memory request of `bytes` that could not be met.
[[noreturn]] void ReportAllocationFailure(size_t bytes);

// The text of the run-time error box for a message and a code (0: no code line).
Text FatalErrorText(std::string_view message, int code);
