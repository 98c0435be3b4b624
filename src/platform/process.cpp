#include "platform/process.hpp"

#include <utility>

// Moving and dropping a child are the same on every system; what its handle needs on going is
// each system's own.
namespace vexo::platform {

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : id_(std::exchange(other.id_, -1)), handle_(std::exchange(other.handle_, -1)) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    release();
    id_ = std::exchange(other.id_, -1);
    handle_ = std::exchange(other.handle_, -1);
  }
  return *this;
}

ChildProcess::~ChildProcess() { release(); }

}  // namespace vexo::platform
