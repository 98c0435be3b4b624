#include "launch/natives.hpp"

#include "util/archive.hpp"
#include "util/utf8_path.hpp"

namespace vexo::launch {

void extract_natives(const std::vector<net::DownloadItem>& items, const std::filesystem::path& natives_dir,
                     const platform::GameTarget& target) {
  for (const auto& item : items) {
    if (!item.extract) continue;
    std::error_code ec;
    if (!std::filesystem::exists(item.path, ec)) continue;
    auto zip = Archive::open_file(item.path);
    if (!zip) continue;
    for (std::size_t i = 0; i < zip->size(); ++i) {
      const std::string& name = zip->entry(i).name;
      if (!name.ends_with(target.native_file_suffix) || name.find("META-INF") != std::string::npos) continue;
      std::string file_name = name.substr(name.find_last_of("/\\") + 1);
      if (file_name.empty()) continue;
      auto destination = natives_dir / path_from_utf8(file_name);
      if (std::filesystem::exists(destination, ec) || ec) continue;
      // Through a temporary file: a native file that is present is never replaced, so a torn one would
      // stay for good. No folder is made: a missing natives folder means nothing is written.
      (void)zip->extract(i, destination, 0);
    }
  }
}

}  // namespace vexo::launch
