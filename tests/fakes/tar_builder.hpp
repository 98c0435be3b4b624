#pragma once
// Builds gzip-compressed tar archives in tests (the Linux Java runtime's form) with libarchive's
// writer: files with any mode, folders, symbolic and hard links.
#include <cstdint>
#include <string>
#include <vector>

namespace vexo::fakes {

class TarGzBuilder {
 public:
  TarGzBuilder& add(std::string name, std::string content, std::uint32_t mode = 0644);
  TarGzBuilder& add_folder(std::string name, std::uint32_t mode = 0755);
  TarGzBuilder& add_symlink(std::string name, std::string target);
  TarGzBuilder& add_hardlink(std::string name, std::string target);
  TarGzBuilder& add_fifo(std::string name);
  std::string bytes() const;

 private:
  enum class Kind { File, Folder, Symlink, Hardlink, Fifo };
  struct Entry {
    Kind kind;
    std::string name, content;  // content: the link target for links
    std::uint32_t mode;
  };
  std::vector<Entry> entries_;
};

}  // namespace vexo::fakes
