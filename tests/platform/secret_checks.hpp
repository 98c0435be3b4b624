#pragma once
// What every system's secret store must do, whatever keeps its key.
#include <gtest/gtest.h>

#include <string>

#include "platform/secret_store.hpp"

namespace vexo::platform::secret_checks {

// Secrets of every kind come back as they went in, sealed in the store's own form and never
// readable in it.
inline void expect_round_trips() {
  for (std::string secret : {std::string("token-123"), std::string(""), std::string("пароль \"q\"\n"),
                             std::string(1000, 'x')}) {
    auto sealed = protect_secret(secret);
    ASSERT_TRUE(sealed) << sealed.error();
    EXPECT_TRUE(sealed->starts_with("vexo-protected:v1:"));
    // A very short secret may turn up in the encoded text by chance.
    if (secret.size() > 3) {
      EXPECT_EQ(sealed->find(secret), std::string::npos);
    }
    EXPECT_EQ(unprotect_secret(*sealed), secret);
  }
}

// A plain value, an empty or damaged sealed one, and a sealed one with a changed byte never open.
inline void expect_plain_and_tampered_values_do_not_open() {
  auto sealed = protect_secret("token");
  ASSERT_TRUE(sealed) << sealed.error();
  EXPECT_EQ(unprotect_secret("token"), std::nullopt);
  EXPECT_EQ(unprotect_secret("vexo-protected:v1:"), std::nullopt);
  EXPECT_EQ(unprotect_secret("vexo-protected:v1:!!!!"), std::nullopt);
  std::string tampered = *sealed;
  // Inside the authentication tag (or the blob's signature), checked before anything is decrypted.
  const std::size_t at = tampered.size() - 3;
  tampered[at] = tampered[at] == 'A' ? 'B' : 'A';
  EXPECT_EQ(unprotect_secret(tampered), std::nullopt);
}

}  // namespace vexo::platform::secret_checks
