#pragma once
// The downloaded package's check against its signature, on the bytes as they stand in its file.
#include "app/update/minisign.hpp"
#include "util/atomic_file.hpp"
#include "util/result.hpp"

namespace vexo::update {

// Checks the package's bytes as they stand in its file, mapped rather than read into memory.
Status verify_package(const FileReplacement& package, const MinisignVerifier& verifier);

}  // namespace vexo::update
