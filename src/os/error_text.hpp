#pragma once
// The system's error codes and their text, the one form every failure of a system call is
// reported in. A code is the system's own: errno on Linux, a Win32 error code on Windows (whose
// text is the system's message in the user's language), never one read as the other.
#include <string>
#include <system_error>

namespace vexo::os {

// "{message} (os error {code})".
std::string os_error_text(int code);
// A system error by its code; a C runtime error (errno) as the system's code for the same
// condition; anything else by its own message.
std::string os_error_text(const std::error_code& error);

// The code of the os/ call that failed last on this thread, for the calls that answer -1.
int last_error();
// The system's code for a C runtime error number (the same number on Linux).
int from_errno(int error);

// Codes for conditions the callers name themselves.
extern const int kIsAFolder;      // a file's operation met a folder
extern const int kBadDescriptor;  // a file that is not open
extern const int kInvalidName;    // a name the system cannot take
extern const int kNotSeekable;    // not a file that can be read as one (a FIFO, a device)
extern const int kAccessDenied;   // no right to write there
// Whether the call failed because the new name is taken (Windows has two codes for it).
bool is_name_taken(int code);

}  // namespace vexo::os
