#pragma once
// Compressed bytes for fakes, made with libarchive's write filters: gzip bodies for servers that
// send "Content-Encoding: gzip", and the compressed entries and archives the builders make.
#include <archive.h>

#include <string>
#include <string_view>

namespace vexo::fakes {

// A libarchive write callback that appends to the std::string given as its user data.
la_ssize_t append_to_string(archive*, void* user, const void* data, size_t size);
// One stream of `data` through one write filter (archive_write_add_filter_gzip, ..._xz, ...).
std::string compressed(std::string_view data, int (*add_filter)(archive*));
std::string gzip(std::string_view data);

}  // namespace vexo::fakes
