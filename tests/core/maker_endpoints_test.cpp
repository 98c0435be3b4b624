// The maker's addresses are build settings: the table of outside addresses holds exactly what
// the build was configured with, each list in its order.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>

#include "core/endpoints.hpp"

namespace vexo::core {
namespace {

std::array<std::string, 3> three(std::string_view list) {
  std::array<std::string, 3> out;
  std::size_t i = 0;
  for (std::size_t start = 0; i < 3; ++i) {
    const std::size_t end = std::min(list.find('|', start), list.size());
    out[i] = std::string(list.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

TEST(MakerEndpoints, TheTableHoldsTheBuildSettings) {
  const Endpoints& table = default_endpoints();
  EXPECT_EQ(table.accountServiceBases, three(VEXO_TEST_ACCOUNT_SERVICE_BASES));
  EXPECT_EQ(table.downloadMirrorBases, three(VEXO_TEST_DOWNLOAD_MIRROR_BASES));
  EXPECT_EQ(table.makerWeb, VEXO_TEST_MAKER_WEB);
  EXPECT_EQ(table.updateFeed, VEXO_TEST_UPDATE_FEED);
}

}  // namespace
}  // namespace vexo::core
