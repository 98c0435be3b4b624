#include "platform/secret_store.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "fakes/temp_dir.hpp"

namespace vexo::platform {
namespace {

namespace fs = std::filesystem;

TEST(SecretStore, RoundTripsUnderAPerUserKeyFile) {
  fakes::TempDataHome home;
  for (std::string secret : {std::string("token-123"), std::string(""), std::string("пароль \"q\"\n"),
                             std::string(1000, 'x')}) {
    auto sealed = protect_secret(secret);
    ASSERT_TRUE(sealed) << sealed.error();
    EXPECT_TRUE(sealed->starts_with("vexo-protected:v1:"));
    if (!secret.empty()) {
      EXPECT_EQ(sealed->find(secret), std::string::npos);
    }
    EXPECT_EQ(unprotect_secret(*sealed), secret);
  }
  // A fresh nonce each time.
  EXPECT_NE(*protect_secret("same"), *protect_secret("same"));

  const fs::path key = home.home() / ".vexorellium-key";
  struct stat info {};
  ASSERT_EQ(::stat(key.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600);
  EXPECT_EQ(info.st_size, 32);
  EXPECT_FALSE(fs::exists(home.data_dir())) << "the key lives outside the data folder";
}

TEST(SecretStore, PlainTamperedOrForeignValuesDoNotOpen) {
  fakes::TempDataHome home;
  auto sealed = protect_secret("token");
  ASSERT_TRUE(sealed);
  EXPECT_EQ(unprotect_secret("token"), std::nullopt);
  EXPECT_EQ(unprotect_secret("vexo-protected:v1:"), std::nullopt);
  EXPECT_EQ(unprotect_secret("vexo-protected:v1:!!!!"), std::nullopt);
  std::string tampered = *sealed;
  tampered[tampered.size() - 3] = tampered[tampered.size() - 3] == 'A' ? 'B' : 'A';
  EXPECT_EQ(unprotect_secret(tampered), std::nullopt);

  // Another user (another key) cannot open it.
  fakes::TempDataHome other;
  EXPECT_EQ(unprotect_secret(*sealed), std::nullopt);
  EXPECT_FALSE(fs::exists(other.home() / ".vexorellium-key")) << "opening never creates a key";
}

TEST(SecretStore, ADamagedKeyFileIsReplaced) {
  fakes::TempDataHome home;
  std::ofstream(home.home() / ".vexorellium-key") << "short";
  auto sealed = protect_secret("token");
  ASSERT_TRUE(sealed) << sealed.error();
  EXPECT_EQ(unprotect_secret(*sealed), "token");
  EXPECT_EQ(fs::file_size(home.home() / ".vexorellium-key"), 32u);
}

}  // namespace
}  // namespace vexo::platform
