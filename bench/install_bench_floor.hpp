#pragma once
// The least a warm installation can cost: the SHA-1 of every jar that has a known digest, on all
// cores, plus one presence test for every other file that must be there. Written here with
// OpenSSL and plain system calls, independent of the launcher's code.
#include <filesystem>
#include <vector>

namespace bench {

struct FloorWork {
  std::vector<std::filesystem::path> hashed;   // largest first, so the cores finish together
  std::vector<std::filesystem::path> present;  // one stat each
};

// Milliseconds for one pass; aborts the benchmark when a file is missing.
double run_floor(const FloorWork& work);

}  // namespace bench
