#pragma once
// A fresh folder per test, removed afterwards; optionally the data folder of the launcher.
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace vexo::fakes {

class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vexo-test-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    path_ = pattern;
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

// Points $XDG_CONFIG_HOME at a fresh folder for the life of the object, so the launcher's data
// folder is <temp>/.vexorellium.
class TempDataHome {
 public:
  TempDataHome() {
    if (const char* old = std::getenv("XDG_CONFIG_HOME")) old_ = old;
    setenv("XDG_CONFIG_HOME", dir_.path().c_str(), 1);
  }
  ~TempDataHome() {
    if (old_) setenv("XDG_CONFIG_HOME", old_->c_str(), 1);
    else unsetenv("XDG_CONFIG_HOME");
  }
  const std::filesystem::path& home() const { return dir_.path(); }
  std::filesystem::path data_dir() const { return dir_.path() / ".vexorellium"; }

 private:
  TempDir dir_;
  std::optional<std::string> old_;
};

}  // namespace vexo::fakes
