/*
 * Runs select_update on manifest text held in memory, without network or files, and checks the
 * fields it picks, the versions it passes over and its error texts. One test reads a full and a
 * minimal manifest. The other walks a table in which a null error means "no update" and other
 * values are a substring the error must contain.
 */
#include "host/updater/update_manifest.hpp"

#include <gtest/gtest.h>

namespace quorvel::host::updater {
namespace {

constexpr const char* kPlatform = "linux-x86_64";

TEST(UpdateManifest, SelectsNewerPackageForThePlatform) {
  // The offered version has a leading v and the expected one does not. The entry for the other
  // platform comes first, so code that simply took the first package would fail here.
  const auto r = select_update(R"({"version":"v0.3.0","notes":"修复","pub_date":"2025-05-01T08:00:00Z",
      "platforms":{"windows-x86_64":{"url":"https://u/w.exe","signature":"W"},
                   "linux-x86_64":{"url":"https://u/quorvel","signature":"S"}}})",
                               "0.2.0", kPlatform);
  ASSERT_TRUE(r.ok()) << r.error();
  ASSERT_TRUE(r->has_value());
  const auto& u = **r;
  EXPECT_EQ(u.version, "0.3.0");
  EXPECT_EQ(u.notes, "修复");
  EXPECT_EQ(u.pub_date, "2025-05-01T08:00:00Z");
  EXPECT_EQ(u.url, "https://u/quorvel");
  EXPECT_EQ(u.signature, "S");

  // A null notes and an absent pub_date must both come out as empty optionals, not as empty
  // strings or errors.
  const auto bare = select_update(
      R"({"version":"0.3.0","notes":null,"platforms":{"linux-x86_64":{"url":"https://u/q","signature":"S"}}})", "0.2.0",
      kPlatform);
  ASSERT_TRUE(bare.ok() && bare->has_value());
  EXPECT_FALSE((*bare)->notes);
  EXPECT_FALSE((*bare)->pub_date);
}

TEST(UpdateManifest, NoUpdateOrClearErrors) {
  // Only a fragment: the cases that use it open the object themselves and add the last brace, so
  // it has to stay the final member.
  const std::string entry = R"("platforms":{"linux-x86_64":{"url":"https://u/q","signature":"S"}})";
  struct Case {
    std::string manifest;
    const char* current;
    const char* error;  // nullptr: no update
  };
  const Case cases[] = {
      {R"({"version":"0.2.0",)" + entry + "}", "0.2.0", nullptr},
      {R"({"version":"0.1.9",)" + entry + "}", "0.2.0", nullptr},
      {R"({"version":"0.3.0-rc.1",)" + entry + "}", "0.3.0", nullptr},
      {R"({"version":"0.1.0"})", "0.2.0", nullptr},  // older: its packages do not matter
      {R"({"version":"0.3.0","platforms":{"windows-x86_64":{"url":"u","signature":"S"}}})", "0.2.0",
       "has no package for linux-x86_64"},
      {R"({"version":"0.3.0","platforms":{"linux-x86_64":{"signature":"S"}}})", "0.2.0",
       "missing `url` for linux-x86_64"},
      {R"({"version":"0.3.0","platforms":{"linux-x86_64":{"url":"u","signature":""}}})", "0.2.0",
       "missing `signature` for linux-x86_64"},
      {R"({"version":"0.3.0"})", "0.2.0", "missing `platforms`"},
      {R"({"version":"latest",)" + entry + "}", "0.2.0", "is not a semantic version"},
      {R"({"version":3,)" + entry + "}", "0.2.0", "`version` is not a string"},
      {R"({"version":"0.3.0","notes":5,)" + entry + "}", "0.2.0", "`notes` is not a string"},
      {"<html>", "0.2.0", "not a JSON object"},
      {R"({"version":"0.3.0",)" + entry + "}", "dev", "current version \"dev\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.manifest);
    const auto r = select_update(c.manifest, c.current, kPlatform);
    if (c.error == nullptr) {
      ASSERT_TRUE(r.ok()) << r.error();
      EXPECT_FALSE(r->has_value());
    } else {
      ASSERT_FALSE(r.ok());
      EXPECT_NE(r.error().find(c.error), std::string::npos) << r.error();
    }
  }
}

}  // namespace
}  // namespace quorvel::host::updater
