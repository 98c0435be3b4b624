#pragma once
// The asset index of a version and every object of it that is missing.
#include <filesystem>
#include <string>
#include <vector>

#include "net/download.hpp"
#include "net/http_client.hpp"
#include "platform/app_handle.hpp"
#include "util/json.hpp"
#include "util/result.hpp"

namespace vexo::launch {

// The missing objects of a parsed index, walked in ascending byte order of the asset names.
// Members without a usable "hash" are passed over; a hash shared by several names is fetched once.
std::vector<net::DownloadItem> missing_asset_objects(const json& index, const std::filesystem::path& objects_dir,
                                                     const std::string& resources_base);

// Fetches the index when it is missing (its failure is the only error), then the missing objects,
// at most 16 at once; failed objects are dropped and tried again by the next installation.
Status install_assets(const json& version_json, const std::string& asset_index,
                      const std::filesystem::path& game_folder, const net::HttpClient& client,
                      platform::AppHandle& app);

}  // namespace vexo::launch
