#include "launch/assets.hpp"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <sstream>
#include <unordered_set>

#include "core/endpoints.hpp"
#include "launch/progress.hpp"

namespace vexo::launch {
namespace {

bool usable_hash(const std::string& text) {
  return text.size() >= 2 && std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
         });
}

// Collects the members of the top-level "objects" while the parser reads.
class IndexReader : public nlohmann::json_sax<json> {
 public:
  bool null() override { return scalar(); }
  bool boolean(bool) override { return scalar(); }
  bool number_integer(number_integer_t) override { return scalar(); }
  bool number_unsigned(number_unsigned_t) override { return scalar(); }
  bool number_float(number_float_t, const string_t&) override { return scalar(); }
  bool binary(binary_t&) override { return scalar(); }
  bool string(string_t& value) override {
    if (!frames_.empty() && frames_.back().kind == Kind::Member && frames_.back().key == "hash") {
      members_[frames_.back().member].hash = value;
      return true;
    }
    return scalar();
  }
  bool start_object(std::size_t) override { return open(true); }
  bool start_array(std::size_t) override { return open(false); }
  bool end_object() override { return close(); }
  bool end_array() override { return close(); }
  bool key(string_t& name) override {
    auto& frame = frames_.back();
    frame.key = name;
    if (frame.kind == Kind::Top && name == "objects") {
      members_.clear();
      objects_ok_ = false;
    }
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

  std::optional<std::vector<AssetMember>> result() {
    if (!top_ok_ || !objects_ok_) return std::nullopt;
    std::vector<AssetMember> out;
    out.reserve(members_.size());
    for (auto& [name, m] : members_) out.push_back({name, m.is_object, std::move(m.hash)});
    return out;
  }

 private:
  enum class Kind { Top, Objects, Member, Other };
  struct Frame {
    Kind kind;
    std::string key;     // the last key read in this object
    std::string member;  // for a Member frame: its name
  };
  struct Member {
    bool is_object = false;
    std::optional<std::string> hash;
  };

  // A value that is not a string, object or array, in the current frame.
  bool scalar() {
    if (frames_.empty()) return true;
    auto& frame = frames_.back();
    if (frame.kind == Kind::Objects) members_[frame.key] = Member{};
    if (frame.kind == Kind::Member && frame.key == "hash") members_[frame.member].hash.reset();
    return true;
  }
  bool open(bool object) {
    Kind kind = Kind::Other;
    std::string member;
    if (frames_.empty()) {
      kind = object ? Kind::Top : Kind::Other;
      top_ok_ = object;
    } else {
      auto& parent = frames_.back();
      if (parent.kind == Kind::Top && parent.key == "objects") {
        objects_ok_ = object;
        if (object) kind = Kind::Objects;
      } else if (parent.kind == Kind::Objects) {
        members_[parent.key] = Member{object, std::nullopt};
        if (object) kind = Kind::Member, member = parent.key;
      } else if (parent.kind == Kind::Member && parent.key == "hash") {
        members_[parent.member].hash.reset();
      }
    }
    frames_.push_back({kind, {}, std::move(member)});
    return true;
  }
  bool close() {
    frames_.pop_back();
    return true;
  }

  std::vector<Frame> frames_;
  std::map<std::string, Member> members_;  // ascending byte order of the names
  bool top_ok_ = false;
  bool objects_ok_ = false;
};

std::optional<std::string> read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream out;
  out << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return std::move(out).str();
}

}  // namespace

std::optional<std::vector<AssetMember>> read_asset_index(std::string_view text) {
  IndexReader reader;
  if (!json::sax_parse(text, &reader)) return std::nullopt;
  return reader.result();
}

std::vector<net::DownloadItem> missing_asset_objects(const std::vector<AssetMember>& members,
                                                     const std::filesystem::path& objects_dir,
                                                     const std::string& resources_base) {
  std::vector<net::DownloadItem> items;
  std::unordered_set<std::string> queued;
  for (const auto& m : members) {
    if (!m.is_object || !m.hash || !usable_hash(*m.hash)) continue;
    const std::string& h = *m.hash;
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
  auto members = read_asset_index(*text);
  if (!members) return {};
  auto items = missing_asset_objects(*members, objects_dir, core::endpoints().mojangResources);
  if (items.empty()) return {};
  emit_launch_progress(app, "Загрузка ассетов (" + std::to_string(items.size()) + " файлов)...", 66);
  (void)net::download_all(client, items, 16);
  return {};
}

}  // namespace vexo::launch
