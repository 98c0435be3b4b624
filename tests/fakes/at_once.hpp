#pragma once
// Other processes in a test, for what two launcher processes do at one moment or a process killed
// half-way. A body is a plain function registered under a name at namespace scope; Linux forks
// and runs it, Windows starts this test program again, which runs the body in place of its
// tests. A body sees only what it is handed (paths, addresses as text) and what a second
// launcher would share with the first: the files, the environment, the user's settings.
#include <memory>
#include <string>
#include <vector>

namespace vexo::fakes {

// Answers the process's exit code, 0 to 255.
using ProcessBody = int (*)(const std::vector<std::string>& args);

// `const fakes::ProcessBodyName holder("hold-lock", hold_lock);`
struct ProcessBodyName {
  ProcessBodyName(const char* name, ProcessBody body);
};

// In a body: wakes the parent's `wait_for_word`; waits for the parent's next `release`.
void tell_parent();
void wait_for_parent();

class OtherProcess {
 public:
  // Starts the body `name` with `args`; it runs once `release` is called.
  explicit OtherProcess(const std::string& name, const std::vector<std::string>& args = {});
  // One still running is killed and reaped, so a failed assertion leaves no holder behind.
  ~OtherProcess();
  OtherProcess(OtherProcess&&) noexcept;
  OtherProcess& operator=(OtherProcess&&) noexcept;
  OtherProcess(const OtherProcess&) = delete;
  OtherProcess& operator=(const OtherProcess&) = delete;

  // Until the process stands ready to run the body (its start-up done); false when it ended.
  bool wait_until_ready();
  // Lets the body run (once ready), or go on from its `wait_for_parent`.
  void release();
  // Until the body calls `tell_parent`; false when the process ended first.
  bool wait_for_word();
  // The body's answer; -1 when it was killed, crashed or never started.
  int wait();
  void kill();

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// `count` processes of the body `name`, each handed `args` and then its number ("0", "1", ...),
// released together once all stand ready; each one's answer, as `OtherProcess::wait` gives it.
std::vector<int> run_at_once(const std::string& name, int count, std::vector<std::string> args = {});

}  // namespace vexo::fakes
