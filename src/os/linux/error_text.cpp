/*
 * On Linux the system's codes are errno values, so strerror gives their text directly.
 */
#include "os/error_text.hpp"

#include <cerrno>
#include <cstring>

namespace vexo::os {

std::string os_error_text(int code) { return std::string(std::strerror(code)) + " (os error " + std::to_string(code) + ")"; }

int last_error() { return errno; }
// No mapping: the C runtime's numbers are the system's codes.
int from_errno(int error) { return error; }

const int kIsAFolder = EISDIR;
const int kBadDescriptor = EBADF;
const int kInvalidName = EINVAL;
const int kNotSeekable = ESPIPE;
const int kAccessDenied = EACCES;

bool is_name_taken(int code) { return code == EEXIST; }

}  // namespace vexo::os
