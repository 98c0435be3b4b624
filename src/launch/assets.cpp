#include "launch/assets.hpp"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>
#include <unordered_set>

#include "core/endpoints.hpp"
#include "launch/progress.hpp"

namespace vexo::launch {
namespace {

bool usable_hash(const json& hash) {
  if (!hash.is_string()) return false;
  const auto& text = hash.get_ref<const std::string&>();
  return text.size() >= 2 && std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
         });
}

std::optional<std::string> read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream out;
  out << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return std::move(out).str();
}

}  // namespace

std::vector<net::DownloadItem> missing_asset_objects(const json& index, const std::filesystem::path& objects_dir,
                                                     const std::string& resources_base) {
  std::vector<net::DownloadItem> items;
  auto objects = index.find("objects");
  if (objects == index.end() || !objects->is_object()) return items;

  std::vector<const std::pair<const std::string, json>*> members;
  members.reserve(objects->size());
  for (const auto& m : objects->get_ref<const json::object_t&>()) members.push_back(&m);
  std::sort(members.begin(), members.end(), [](auto* a, auto* b) { return a->first < b->first; });

  std::unordered_set<std::string> queued;
  for (const auto* m : members) {
    if (!m->second.is_object()) continue;
    auto hash = m->second.find("hash");
    if (hash == m->second.end() || !usable_hash(*hash)) continue;
    const auto& h = hash->get_ref<const std::string&>();
    std::string prefix = h.substr(0, 2);
    auto path = objects_dir / prefix / h;
    std::error_code ec;
    if (std::filesystem::exists(path, ec)) continue;
    // Two names for one object: one download, so two never write the same file at once.
    if (!queued.insert(h).second) continue;
    items.push_back({resources_base + prefix + "/" + h, std::move(path), h, false});
  }
  return items;
}

Status install_assets(const json& version_json, const std::string& asset_index,
                      const std::filesystem::path& game_folder, const net::HttpClient& client,
                      platform::AppHandle& app) {
  emit_launch_progress(app, "Проверка ассетов Minecraft...", 60);
  auto indexes_dir = game_folder / "assets" / "indexes";
  auto objects_dir = game_folder / "assets" / "objects";
  std::error_code ec;
  std::filesystem::create_directories(indexes_dir, ec);
  std::filesystem::create_directories(objects_dir, ec);

  auto index_path = indexes_dir / (asset_index + ".json");
  if (!std::filesystem::exists(index_path, ec)) {
    auto descriptor = version_json.is_object() ? version_json.find("assetIndex") : version_json.end();
    if (version_json.is_object() && descriptor != version_json.end() && descriptor->is_object()) {
      auto url = descriptor->find("url");
      if (url != descriptor->end() && url->is_string()) {
        std::optional<std::string> sha1;
        if (auto s = descriptor->find("sha1"); s != descriptor->end() && s->is_string()) sha1 = s->get<std::string>();
        if (auto fetched = net::download_file(client, url->get<std::string>(), index_path, sha1); !fetched)
          return fetched;
      }
    }
  }

  // From here on nothing stops the launch: the game starts with whatever assets are present.
  auto text = read_text(index_path);
  if (!text) return {};
  auto index = parse_json(*text);
  if (!index || !index->is_object()) return {};
  auto items = missing_asset_objects(*index, objects_dir, core::endpoints().mojangResources);
  if (items.empty()) return {};
  emit_launch_progress(app, "Загрузка ассетов (" + std::to_string(items.size()) + " файлов)...", 66);
  (void)net::download_all(client, items, 16);
  return {};
}

}  // namespace vexo::launch
