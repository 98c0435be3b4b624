/*
 * Reads the download mirror bases from the shared endpoints table.
 */
#include "accounts/mirrors.hpp"

#include "core/endpoints.hpp"

namespace vexo::accounts {

std::array<std::string, 3> download_mirror_bases() { return core::endpoints().downloadMirrorBases; }

}  // namespace vexo::accounts
