#pragma once
// The asset index of a version and every object of it that is missing.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "net/download.hpp"
#include "net/http_client.hpp"
#include "platform/app_handle.hpp"
#include "util/json.hpp"
#include "util/result.hpp"

namespace vexo::launch {

// One member of an index's "objects", in ascending byte order of the names.
struct AssetMember {
  std::string name;
  bool is_object = false;            // the member's value is a JSON object
  std::optional<std::string> hash;   // its "hash" when that is a text
  std::optional<std::uint64_t> size;  // its "size" when that is a whole number
};

// The members of an index's "objects" (later duplicates win, as when parsed into a value); none
// when the text is not JSON or has no "objects" object. Read without building a document: an
// index holds thousands of members.
std::optional<std::vector<AssetMember>> read_asset_index(std::string_view text);

// The objects missing under `objects_dir`. Members without a usable "hash" are passed over; a hash
// shared by several names is fetched once.
std::vector<net::DownloadItem> missing_asset_objects(const std::vector<AssetMember>& members,
                                                     const std::filesystem::path& objects_dir,
                                                     const std::string& resources_base);

// Fetches the index when it is missing (its failure is the only error), then the missing objects,
// at most 16 at once; failed objects are dropped and tried again by the next installation.
Status install_assets(const json& version_json, const std::string& asset_index,
                      const std::filesystem::path& game_folder, const net::HttpClient& client,
                      platform::AppHandle& app);

}  // namespace vexo::launch
