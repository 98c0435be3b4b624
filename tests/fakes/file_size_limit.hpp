#pragma once
// A file-size limit for this process (RLIMIT_FSIZE) while the object lives: a write past it fails
// with EFBIG, as on a full disk, and SIGXFSZ is ignored so the failure comes back as a value.
// Linux only.
#include <sys/resource.h>

#include <csignal>
#include <cstdint>

namespace vexo::fakes {

class FileSizeLimit {
 public:
  explicit FileSizeLimit(std::uint64_t bytes) : previous_handler_(std::signal(SIGXFSZ, SIG_IGN)) {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    rlimit limited = saved_;
    limited.rlim_cur = static_cast<rlim_t>(bytes);
    ok_ = ::setrlimit(RLIMIT_FSIZE, &limited) == 0;
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, previous_handler_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  // False when the limit could not be set (the test's precondition fails).
  bool ok() const { return ok_; }

 private:
  void (*previous_handler_)(int);
  rlimit saved_{};
  bool ok_ = false;
};

}  // namespace vexo::fakes
