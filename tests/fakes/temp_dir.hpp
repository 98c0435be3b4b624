#pragma once
// A fresh folder per test, removed afterwards; optionally the data folder of the launcher.
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <random>
#include <string>

namespace vexo::fakes {

class TempDir {
 public:
  TempDir() {
#ifdef _WIN32
    // No mkdtemp: a random name, made exclusively (a taken one is skipped).
    std::random_device random;
    for (int attempt = 0;; ++attempt) {
      path_ = std::filesystem::temp_directory_path() / ("vexo-test-" + std::to_string(random()));
      std::error_code ec;
      if (std::filesystem::create_directory(path_, ec)) break;
      if (attempt == 100) std::abort();
    }
#else
    std::string pattern = (std::filesystem::temp_directory_path() / "vexo-test-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    path_ = pattern;
#endif
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

#ifdef _WIN32
// Points the roaming application-data folder (of the test's own wine prefix) at `folder`;
// answers the folder it pointed at before.
std::filesystem::path redirect_roaming_folder(const std::filesystem::path& folder);
#endif

// Points the user's configuration folder ($XDG_CONFIG_HOME; on Windows the roaming
// application-data folder) at a fresh folder for the life of the object, so the launcher's data
// folder is <temp>/.vexorellium.
class TempDataHome {
 public:
#ifdef _WIN32
  TempDataHome() : old_folder_(redirect_roaming_folder(dir_.path())) {}
  ~TempDataHome() { redirect_roaming_folder(old_folder_); }
#else
  TempDataHome() {
    if (const char* old = std::getenv("XDG_CONFIG_HOME")) old_ = old;
    setenv("XDG_CONFIG_HOME", dir_.path().c_str(), 1);
  }
  ~TempDataHome() {
    if (old_) setenv("XDG_CONFIG_HOME", old_->c_str(), 1);
    else unsetenv("XDG_CONFIG_HOME");
  }
#endif
  const std::filesystem::path& home() const { return dir_.path(); }
  std::filesystem::path data_dir() const { return dir_.path() / ".vexorellium"; }

 private:
  TempDir dir_;
#ifdef _WIN32
  std::filesystem::path old_folder_;
#else
  std::optional<std::string> old_;
#endif
};

}  // namespace vexo::fakes
