#pragma once
// Files put in place without a flush of their own, flushed together: each file, then each of
// their folders once. Workers flush the files as they are added, side by side, while the caller
// goes on with its next file; `run` waits for the rest and answers the first failure. The caller
// never waits for the disk per file, and the file system commits its journal for many files at
// once: a pack import of 200 files (mrpack_bench --ab, 7 alternating rounds on a loaded machine,
// spread up to 90 %) took 430 ms with the workers and 1,289 ms with a flush per file by its
// writer. A single file needs none of this: its writer flushes it (`FileWrite::sync`).
#include <filesystem>
#include <memory>

#include "util/atomic_file.hpp"
#include "util/result.hpp"

namespace vexo {

class DeferredFlush {
 public:
  DeferredFlush();
  // Whatever was added and not yet run is flushed here; its failure has no one left to tell.
  ~DeferredFlush();
  DeferredFlush(const DeferredFlush&) = delete;
  DeferredFlush& operator=(const DeferredFlush&) = delete;

  // How a file meant for `add` is written: `how` without a flush of its own (or, with the
  // workers switched off, flushed by its writer, file and folder).
  FileWrite how(FileWrite how) const;
  void add(std::filesystem::path file);
  // Returns once every file added so far and their folders have been flushed: the first failure
  // in the system's words, or success.
  Status run();

  // For the benchmarks' A/B rounds: without the workers every file is flushed by its writer.
  static void set_enabled(bool enabled);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace vexo
