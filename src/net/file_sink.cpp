#include "net/file_sink.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <set>
#include <thread>

namespace vexo::net {

FileSink::FileSink(std::filesystem::path target, FileWrite how, bool hash, std::optional<std::uint64_t> size)
    : target_(std::move(target)), how_(how), size_(size) {
  if (hash) sha1_.emplace();
}

BodySink FileSink::body() {
  return BodySink{.write = [this](std::string_view piece) { return take(piece); }};
}

void FileSink::open() {
  if (file_ || write_error_) return;
  auto opened = FileReplacement::open(target_, how_);
  if (opened) file_.emplace(std::move(*opened));
  else write_error_ = opened.error();
}

Status FileSink::take(std::string_view piece) {
  if (sha1_) sha1_->update(piece);
  received_ += piece.size();
  if (size_ && received_ > *size_) {
    overran_ = true;
    file_.reset();  // the temporary goes at once
    return fail("the body is longer than its size");
  }
  // The temporary is made by the first piece: an answer that fails before its body makes none.
  open();
  if (file_ && !write_error_)
    if (auto written = file_->write(piece); !written) {
      write_error_ = written.error();
      file_.reset();
    }
  return {};
}

std::string FileSink::sha1_hex() { return sha1_ ? sha1_->hex() : std::string(); }

Status FileSink::commit() {
  open();  // an empty body comes without a piece
  if (write_error_) return fail(*write_error_);
  auto committed = file_->commit();
  file_.reset();
  return committed;
}

namespace {

constexpr std::size_t kFlushThreads = 16;

void sync_path(const std::filesystem::path& path, int flags) {
  int fd = ::open(path.c_str(), flags | O_CLOEXEC);
  if (fd < 0) return;
  (void)::fsync(fd);
  ::close(fd);
}

}  // namespace

// The flushes run on several threads at once: the file system then writes the files side by side
// and commits its journal for many of them together, where one after another each waits for a
// commit of its own.
void DeferredFlush::run() {
  if (files_.empty()) return;
  std::set<std::filesystem::path> folders;
  for (const auto& file : files_) folders.insert(file.parent_path());
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    for (std::size_t i; (i = next.fetch_add(1)) < files_.size();) sync_path(files_[i], O_RDONLY | O_NOFOLLOW);
  };
  {
    std::vector<std::jthread> threads;
    const std::size_t count = std::min<std::size_t>(kFlushThreads, files_.size());
    for (std::size_t t = 1; t < count; ++t) threads.emplace_back(work);
    work();
  }
  // The renames live in the folders' entries.
  for (const auto& folder : folders) sync_path(folder, O_RDONLY | O_DIRECTORY);
  files_.clear();
}

}  // namespace vexo::net
