#pragma once
// A body on its way to a file: it goes to a temporary beside the target as it arrives, is hashed
// on the way when a digest is wanted, and takes the target's place only on `commit`, so a large
// file never sits in memory and a failed or refused body never stands under the target's name.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "net/http_client.hpp"
#include "util/atomic_file.hpp"
#include "util/digest.hpp"

namespace vexo::net {

class FileSink {
 public:
  // `size`, when known, is the most bytes the body may have: the first piece past it ends the
  // transfer, so the temporary never grows past it.
  FileSink(std::filesystem::path target, FileWrite how, bool hash, std::optional<std::uint64_t> size = std::nullopt);
  FileSink(const FileSink&) = delete;
  FileSink& operator=(const FileSink&) = delete;

  // For a request's body; it refers to this object.
  BodySink body();
  // Takes a piece outside a transfer (the body of a final answer that was not a 2xx).
  Status take(std::string_view piece);

  bool overran() const { return overran_; }
  // The SHA-1 of the bytes received (those past `size` included); only when hashing.
  std::string sha1_hex();
  // The first write failure, in the system's words; the rest of the body is still hashed.
  // Puts the file in the target's place (an empty one when no piece came).
  Status commit();

 private:
  void open();

  std::filesystem::path target_;
  FileWrite how_;
  std::optional<std::uint64_t> size_;
  std::uint64_t received_ = 0;
  bool overran_ = false;
  std::optional<FileReplacement> file_;
  std::optional<Sha1Stream> sha1_;
  std::optional<std::string> write_error_;
};

// Files put in place without a flush of their own, flushed together: each file, then each of
// their folders once. Workers flush the files as they are added, side by side, while the caller
// goes on with its next file; `run` waits for the rest. The caller never waits for the disk per
// file, and the file system commits its journal for many files at once. Whatever was added is
// flushed at the latest when this object goes. Failures are not reported: the files already
// stand in their places.
class DeferredFlush {
 public:
  DeferredFlush();
  ~DeferredFlush();
  DeferredFlush(const DeferredFlush&) = delete;
  DeferredFlush& operator=(const DeferredFlush&) = delete;

  void add(std::filesystem::path file);
  // Returns once every file added so far and their folders have been flushed.
  void run();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace vexo::net
