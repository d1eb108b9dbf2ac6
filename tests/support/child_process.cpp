/*
 * Forks a child that runs a test body and exits with its result, optionally as uid and gid 65534,
 * while the parent waits and returns that exit code or -1. Also collects what a shell command
 * prints on standard output.
 */
#include "tests/support/child_process.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

namespace testing_support {
namespace {
int Run(const std::function<int()>& body, bool drop_rights) {
  pid_t pid = fork();
  if (pid == 0) {
    // The group goes first, because once setuid leaves root, setgid is no longer permitted; exit
    // code 254 marks a failed drop.
    if (drop_rights && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(254);
    _exit(body());
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}
}  // namespace

int RunInChild(const std::function<int()>& body) { return Run(body, false); }
int RunAsNobody(const std::function<int()>& body) { return Run(body, geteuid() == 0); }

std::string CommandOutput(const std::string& command) {
  std::string output;
  // The shell's own standard error goes first, so that every command of a pipeline loses it.
  if (FILE* pipe = popen(("exec 2>/dev/null; " + command).c_str(), "r")) {
    char buffer[4096];
    while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
    pclose(pipe);
  }
  return output;
}

}  // namespace testing_support
