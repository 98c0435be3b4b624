#include "launch/assets.hpp"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <span>
#include <unordered_set>

#include "core/endpoints.hpp"
#include "core/read_file.hpp"
#include "launch/progress.hpp"
#include "os/folder_listing.hpp"

namespace vexo::launch {
namespace {

bool usable_hash(const std::string& text) {
  return text.size() >= 2 && std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
         });
}

// Collects the members of the top-level "objects" while the parser reads: each member as it
// comes, then sorted by name with the last of equal names kept.
class IndexReader : public nlohmann::json_sax<json> {
 public:
  bool null() override { return scalar(); }
  bool boolean(bool) override { return scalar(); }
  bool number_integer(number_integer_t) override { return scalar(); }
  bool number_unsigned(number_unsigned_t value) override {
    if (!frames_.empty() && frames_.back().kind == Kind::Member && frames_.back().key == "size")
      members_[frames_.back().member].size = value;
    return scalar();
  }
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
    if (frame.kind == Kind::Top && frame.key == "objects") {
      members_.clear();
      objects_ok_ = false;
    }
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

  explicit IndexReader(std::size_t expected_members) { members_.reserve(expected_members); }

  std::optional<std::vector<AssetMember>> result() {
    if (!top_ok_ || !objects_ok_) return std::nullopt;
    auto by_name = [](const AssetMember& a, const AssetMember& b) { return a.name < b.name; };
    // Indexes come sorted and without repeated names; anything else is sorted here.
    if (std::adjacent_find(members_.begin(), members_.end(), [](const AssetMember& a, const AssetMember& b) {
          return !(a.name < b.name);
        }) == members_.end())
      return std::move(members_);
    std::stable_sort(members_.begin(), members_.end(), by_name);
    std::vector<AssetMember> out;
    out.reserve(members_.size());
    for (std::size_t k = 0; k < members_.size(); ++k) {
      if (k + 1 < members_.size() && members_[k + 1].name == members_[k].name) continue;  // a later one wins
      out.push_back(std::move(members_[k]));
    }
    return out;
  }

 private:
  enum class Kind { Top, Objects, Member, Other };
  struct Frame {
    Kind kind;
    std::string key;          // the last key read in this object
    std::size_t member = 0;   // for a Member frame: its place in members_
  };

  void add_member(Frame& objects, bool is_object) {
    members_.push_back({std::move(objects.key), is_object, std::nullopt, std::nullopt});
  }
  // A value that is not a string, object or array, in the current frame.
  bool scalar() {
    if (frames_.empty()) return true;
    auto& frame = frames_.back();
    if (frame.kind == Kind::Objects) add_member(frame, false);
    if (frame.kind == Kind::Member && frame.key == "hash") members_[frame.member].hash.reset();
    return true;
  }
  bool open(bool object) {
    Kind kind = Kind::Other;
    std::size_t member = 0;
    if (frames_.empty()) {
      kind = object ? Kind::Top : Kind::Other;
      top_ok_ = object;
    } else {
      auto& parent = frames_.back();
      if (parent.kind == Kind::Top && parent.key == "objects") {
        objects_ok_ = object;
        if (object) kind = Kind::Objects;
      } else if (parent.kind == Kind::Objects) {
        add_member(parent, object);
        if (object) kind = Kind::Member, member = members_.size() - 1;
      } else if (parent.kind == Kind::Member && parent.key == "hash") {
        members_[parent.member].hash.reset();
      }
    }
    frames_.push_back({kind, {}, member});
    return true;
  }
  bool close() {
    frames_.pop_back();
    return true;
  }

  std::vector<Frame> frames_;
  std::vector<AssetMember> members_;  // in the order read, repeated names included
  bool top_ok_ = false;
  bool objects_ok_ = false;
};

// For each of `names` (sorted), whether anything exists at folder / name, as a presence test of
// each path would answer, at the cost of one listing of the folder. Entries the listing cannot
// vouch for (links, which may dangle, and entries of unknown type) and names it does not hold (a
// folder that ignores letter case matches them) get the test of their own path; so does every
// name when the folder can be opened but not searched, or not listed.
std::vector<char> present_in_folder(const std::filesystem::path& folder, std::span<const std::string_view> names) {
  std::vector<char> found(names.size(), 0);
  auto test_the_rest = [&] {
    std::error_code ec;
    for (std::size_t k = 0; k < names.size(); ++k)
      if (!found[k]) found[k] = std::filesystem::exists(folder / names[k], ec);
  };
  const auto listing = os::list_plain_entries(folder, [&](std::string_view name) {
    for (auto it = std::lower_bound(names.begin(), names.end(), name); it != names.end() && *it == name; ++it)
      found[static_cast<std::size_t>(it - names.begin())] = 1;
  });
  // Nothing can exist below a folder that is not there or is no folder.
  if (!listing.opened && listing.missing) return found;
  test_the_rest();
  return found;
}

}  // namespace

std::optional<std::vector<AssetMember>> read_asset_index(std::string_view text) {
  IndexReader reader(text.size() / 96);  // about the size of one member of Mojang's indexes
  if (!json::sax_parse(text, &reader)) return std::nullopt;
  return reader.result();
}

std::vector<net::DownloadItem> missing_asset_objects(const std::vector<AssetMember>& members,
                                                     const std::filesystem::path& objects_dir,
                                                     const std::string& resources_base) {
  std::vector<std::string_view> hashes;  // the usable ones, in walk order
  std::vector<std::optional<std::uint64_t>> sizes;
  hashes.reserve(members.size());
  for (const auto& m : members)
    if (m.is_object && m.hash && usable_hash(*m.hash)) hashes.push_back(*m.hash), sizes.push_back(m.size);

  // Sorted, the hashes of one folder stand together: each folder is listed once.
  std::vector<std::size_t> order(hashes.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return hashes[a] < hashes[b]; });
  std::vector<std::string_view> sorted(hashes.size());
  for (std::size_t k = 0; k < order.size(); ++k) sorted[k] = hashes[order[k]];
  struct Folder {
    std::size_t first, last;  // its hashes in `sorted`
  };
  std::vector<Folder> folders;
  for (std::size_t first = 0; first < sorted.size();) {
    std::string_view prefix = sorted[first].substr(0, 2);
    std::size_t last = first;
    while (last < sorted.size() && sorted[last].substr(0, 2) == prefix) ++last;
    folders.push_back({first, last});
    first = last;
  }
  std::vector<char> present(hashes.size(), 0);
  for (auto [first, last] : folders) {
    auto found = present_in_folder(objects_dir / std::string(sorted[first].substr(0, 2)),
                                   std::span(sorted).subspan(first, last - first));
    for (std::size_t k = first; k < last; ++k) present[order[k]] = found[k - first];
  }

  std::vector<net::DownloadItem> items;
  std::unordered_set<std::string_view> queued;
  for (std::size_t i = 0; i < hashes.size(); ++i) {
    if (present[i]) continue;
    // Two names for one object: one download, so two never write the same file at once.
    if (!queued.insert(hashes[i]).second) continue;
    std::string h(hashes[i]);
    std::string prefix = h.substr(0, 2);
    items.push_back({resources_base + prefix + "/" + h, objects_dir / prefix / h, h, false, sizes[i]});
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
        std::optional<std::uint64_t> size;
        if (auto n = descriptor->find("size"); n != descriptor->end() && n->is_number_unsigned()) size = n->get<std::uint64_t>();
        if (auto fetched = net::download_file(client, url->get<std::string>(), index_path, sha1, size); !fetched)
          return fetched;
      }
    }
  }

  // From here on nothing stops the launch: the game starts with whatever assets are present.
  auto text = core::read_whole_file(index_path);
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
