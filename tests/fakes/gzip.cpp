/*
 * Compresses a whole buffer into one gzip stream with zlib at the highest level, in a single
 * deflate call.
 */
#include "fakes/gzip.hpp"

#include <zlib.h>

namespace vexo::fakes {

std::string gzip(std::string_view data) {
  z_stream z{};
  // Window bits of 15 plus 16 make zlib write a gzip header and trailer instead of a zlib wrapper.
  deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&z, data.size()), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

}  // namespace vexo::fakes
