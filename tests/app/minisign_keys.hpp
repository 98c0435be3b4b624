#pragma once
// Key pairs and signatures made by Debian's minisign, for the updater's tests.
#include <openssl/evp.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "fakes/fake_http_server.hpp"
#include "fakes/temp_dir.hpp"

namespace vexo::signing {

inline std::string base64(std::string_view bytes) {
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(n));
  return out;
}

inline void write_bytes(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A minisign key pair without a password in its own folder.
class MinisignKey {
 public:
  MinisignKey() {
    std::string command = "minisign -G -W -p '" + (dir_ / "key.pub").string() + "' -s '" + (dir_ / "key.sec").string() +
                          "' >/dev/null 2>&1";
    ok_ = std::system(command.c_str()) == 0;
  }
  bool ok() const { return ok_; }
  // base64 of the public-key file, as the application configuration holds it.
  std::string public_key() const { return base64(fakes::read_file((dir_ / "key.pub").string())); }
  // base64 of the signature file of `data`; `legacy` makes the plain "Ed" form.
  // `comment` is the trusted comment (no quote in it).
  std::string sign(std::string_view data, bool legacy = false, std::string_view comment = "vexo test package") const {
    auto file = dir_ / "package";
    write_bytes(file, data);
    std::filesystem::remove(dir_ / "package.minisig");
    std::string command = "minisign -S " + std::string(legacy ? "-l " : "") + "-s '" + (dir_ / "key.sec").string() +
                          "' -t '" + std::string(comment) + "' -m '" + file.string() + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) return {};
    return base64(fakes::read_file((dir_ / "package.minisig").string()));
  }
  std::string signature_text(std::string_view data, bool legacy = false,
                             std::string_view comment = "vexo test package") const {
    sign(data, legacy, comment);
    return fakes::read_file((dir_ / "package.minisig").string());
  }

 private:
  fakes::TempDir dir_;
  bool ok_ = false;
};

}  // namespace vexo::signing
