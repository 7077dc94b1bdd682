// A full disk as far as a writer can tell: `body` runs in a child process
// whose files may not grow past `limit` bytes, with SIGXFSZ ignored so that
// the limit shows as a write error.
#pragma once

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace rcheli::test {

// The child's exit status; -1 when it cannot start, -2 when it did not exit.
inline int in_child_with_size_limit(rlim_t limit, const std::function<int()>& body) {
  const pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) {
    signal(SIGXFSZ, SIG_IGN);
    const rlimit r{limit, limit};
    if (setrlimit(RLIMIT_FSIZE, &r) != 0) _exit(100);
    _exit(body());
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -2;
  return WEXITSTATUS(status);
}

}  // namespace rcheli::test
