/*
 * Checks that the built-in settings pass the updater's own parsers and address check, and that
 * environment variables replace a setting only when they hold text.
 */
#include "host/updater/updater_config.hpp"

#include <cstdlib>

#include <gtest/gtest.h>

#include "host/updater/http_transfer.hpp"
#include "host/updater/minisign.hpp"
#include "host/updater/semver.hpp"

namespace quorvel::host::updater {
namespace {

TEST(UpdaterConfig, BuiltInSettingsAreUsable) {
  const auto c = default_updater_config();
  // The length here and the key id below are pinned, so a change of the built-in key has to change
  // both expectations.
  EXPECT_EQ(c.public_key.size(), 152u);
  const auto key = parse_minisign_public_key(c.public_key);
  ASSERT_TRUE(key.ok()) << key.error();
  EXPECT_EQ(key_id_hex(key->key_id), "AB7FB7EECED923FA");
  EXPECT_TRUE(parse_semver(c.current_version)) << c.current_version;
  EXPECT_TRUE(check_transfer_url(c.endpoint, false).ok());
  EXPECT_TRUE(c.endpoint.ends_with("/latest.json"));
  EXPECT_FALSE(c.allow_loopback_http);
}

TEST(UpdaterConfig, EnvironmentOverridesOnlyWhenSetAndNotEmpty) {
  UpdaterConfig d;
  d.endpoint = "https://a/latest.json";
  d.public_key = "K";
  d.ca_file = "";
  ::setenv("QUORVEL_UPDATE_ENDPOINT", "https://b/latest.json", 1);
  ::setenv("QUORVEL_UPDATE_PUBKEY", "", 1);
  ::setenv("QUORVEL_UPDATE_CAINFO", "/tmp/ca.pem", 1);
  // Three situations at once: a set variable wins, an empty one leaves K in place, and a set one
  // fills a field that was empty.
  const auto c = from_env(d);
  EXPECT_EQ(c.endpoint, "https://b/latest.json");
  EXPECT_EQ(c.public_key, "K");
  EXPECT_EQ(c.ca_file, "/tmp/ca.pem");
  ::unsetenv("QUORVEL_UPDATE_ENDPOINT");
  ::unsetenv("QUORVEL_UPDATE_PUBKEY");
  ::unsetenv("QUORVEL_UPDATE_CAINFO");
  EXPECT_EQ(from_env(d).endpoint, "https://a/latest.json");
}

}  // namespace
}  // namespace quorvel::host::updater
