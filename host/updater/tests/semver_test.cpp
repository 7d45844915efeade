#include "host/updater/semver.hpp"

#include <gtest/gtest.h>

namespace quorvel::host::updater {
namespace {

int sign(int v) { return (v > 0) - (v < 0); }

TEST(SemVer, OrdersByPrecedence) {
  struct Case {
    const char* a;
    const char* b;
    int expected;
  };
  const Case cases[] = {
      {"0.2.0", "0.2.0", 0},
      {"v0.2.0", "0.2.0", 0},
      {"0.10.0", "0.9.9", 1},
      {"1.0.0", "0.99.99", 1},
      {"0.2.1", "0.2.0", 1},
      {"0.2.0-rc.1", "0.2.0", -1},
      {"1.0.0-alpha", "1.0.0-alpha.1", -1},
      {"1.0.0-alpha.1", "1.0.0-alpha.beta", -1},
      {"1.0.0-beta.2", "1.0.0-beta.11", -1},
      {"1.0.0-rc.1", "1.0.0-beta.11", 1},
      {"1.0.0+build.7", "1.0.0", 0},
      {"18446744073709551615.0.0", "1.0.0", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    const auto a = parse_semver(c.a), b = parse_semver(c.b);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(sign(compare_semver(*a, *b)), c.expected);
    EXPECT_EQ(sign(compare_semver(*b, *a)), -c.expected);
  }
}

TEST(SemVer, RejectsMalformedVersions) {
  for (const char* text : {"", "1", "1.2", "1.2.3.4", "01.2.3", "1.2.x", "1.2.3-", "1.2.3-01", "1.2.3-a..b", "1.2.3+",
                           " 1.2.3", "1.-2.3", "18446744073709551616.0.0"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(parse_semver(text));
  }
}

}  // namespace
}  // namespace quorvel::host::updater
