#pragma once
// Child processes released together, for what two launcher processes do at the same moment.
#include <functional>
#include <vector>

// Windows has no fork: the tests that need two processes at one moment run on Linux only.
#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>

namespace vexo::fakes {

// Forks `count` children that wait until all exist, then run `body` and end with its value
// (0 to 255) without running anything of the parent's. Answers each child's exit code, or -1
// for a child that did not end by itself (a signal). `body` receives the child's number.
inline std::vector<int> run_at_once(int count, const std::function<int(int)>& body) {
  int gate[2];
  if (::pipe(gate) != 0) return {};
  std::vector<pid_t> children;
  for (int i = 0; i < count; ++i) {
    pid_t pid = ::fork();
    if (pid == 0) {
      ::close(gate[1]);
      char byte;
      // Every child returns from this read when the parent closes the write end.
      while (::read(gate[0], &byte, 1) > 0) {
      }
      ::_exit(body(i));
    }
    children.push_back(pid);
  }
  ::close(gate[0]);
  ::close(gate[1]);
  std::vector<int> codes;
  for (pid_t pid : children) {
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) codes.push_back(-1);
    else codes.push_back(WEXITSTATUS(status));
  }
  return codes;
}

}  // namespace vexo::fakes
#endif
