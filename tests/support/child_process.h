// Runs a piece of a test in a child process: to drop root's rights (root may write anywhere),
// to set resource limits, or to have several writers at once. Also runs shell commands for what
// they print.
#pragma once

#include <functional>
#include <string>

namespace testing_support {

// The body's result as the child's exit code (0 to 255); -1 if the child did not exit normally.
int RunInChild(const std::function<int()>& body);
// As RunInChild, as the unprivileged user "nobody" (uid and gid 65534).
int RunAsNobody(const std::function<int()>& body);

// Runs `command` with /bin/sh; yields what it printed on standard output. What any part of it
// prints on standard error is dropped, unless the command sends it to standard output itself.
std::string CommandOutput(const std::string& command);

}  // namespace testing_support
