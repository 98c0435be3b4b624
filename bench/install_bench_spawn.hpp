#pragma once
// Runs the programs that the benchmark measures from a small process forked before the benchmark
// grows, so that each child's peak memory (wait4's maxrss) is its own and not the benchmark's:
// Linux counts the image that exec replaced, and a child spawned by the benchmark itself would
// start from the whole tree held in memory.
#include <string>
#include <sys/types.h>
#include <vector>

namespace bench {

struct Run {
  double ms = 0;
  int status = -1;     // exit status, -1 when it did not start or did not exit
  long peak_kb = 0;    // the child's peak resident memory
};

class Spawner {
 public:
  // Call first thing in main, while the process is small and has one thread.
  Spawner();
  ~Spawner();
  Spawner(const Spawner&) = delete;
  Spawner& operator=(const Spawner&) = delete;

  // Starts argv (searched on PATH), waits for it; `quiet` sends its standard output to /dev/null.
  Run run(const std::vector<std::string>& argv, bool quiet = false);
  // The spawner's own peak: the least peak a child can show.
  long own_peak_kb() const { return own_peak_kb_; }

 private:
  pid_t pid_ = 0;
  int to_ = -1, from_ = -1;
  long own_peak_kb_ = 0;
};

// This process's peak resident memory (VmHWM).
long peak_rss_kb();

}  // namespace bench
