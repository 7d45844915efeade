#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "host/app_context.hpp"
#include "host/tests/fake_env.hpp"

namespace quorvel::host {
namespace {

using testing::fake_env;
using ::testing::HasSubstr;

// A minisign public-key file: comment line, then "Ed" + key id + 32 key bytes.
constexpr const char* kOtherKey =
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXk6IDExMjIzMzQ0NTU2Njc3ODgKUldTSWQyWlZSRE1pRVJFUkVSRVJFUkVSRVJFUkVSRVJFUkVSRVJFUkVSRVJFUkVSRVJFUkVSRVIK";

TEST(AppContext, BuiltInConfiguration) {
  const auto ctx = build_app_context(embedded_assets(), fake_env({}));
  EXPECT_EQ(ctx.identifier, "cn.tamsek.desktop");
  EXPECT_EQ(ctx.product_name, "Quorvel");
  EXPECT_EQ(ctx.version, "0.2.0");
  EXPECT_EQ(ctx.window.label, "main");
  EXPECT_EQ(ctx.window.page, "index.html");
  EXPECT_EQ(ctx.window.title, "Quorvel · 行情分析终端");
  EXPECT_EQ(std::tie(ctx.window.width, ctx.window.height), std::make_tuple(1440, 900));
  EXPECT_EQ(std::tie(ctx.window.min_width, ctx.window.min_height), std::make_tuple(1024, 640));
  EXPECT_THAT(ctx.updater.endpoint, ::testing::EndsWith("/latest.json"));
  EXPECT_FALSE(ctx.updater.public_key.empty());
  EXPECT_THAT(ctx.content_security_policy, HasSubstr("script-src 'self'"));
  EXPECT_FALSE(ctx.test_events);
}

TEST(AppContext, PineWorkerIsServedUnderItsOwnPolicy) {
  const auto ctx = build_app_context(embedded_assets(), fake_env({}));
  const auto& worker = ctx.policy_for("/assets/pine.worker.js");
  EXPECT_THAT(worker, HasSubstr("connect-src 'none'"));
  EXPECT_THAT(worker, HasSubstr("worker-src 'none'"));
  EXPECT_THAT(worker, HasSubstr("script-src 'self' 'unsafe-eval'"));
  EXPECT_THAT(ctx.content_security_policy, ::testing::Not(HasSubstr("'unsafe-eval'")));
  for (const char* path : {"/index.html", "/assets/pine.worker.js.map", "/assets/other.js", "/assets/pine.worker.js?x"})
    EXPECT_EQ(ctx.policy_for(path), ctx.content_security_policy) << path;
}

TEST(AppContext, PageMayCallOnlyGrantedHostOperations) {
  const auto ctx = build_app_context(embedded_assets(), fake_env({}));
  const struct {
    const char* plugin;
    const char* op;
    bool allowed;
  } cases[] = {
      {"process", "exit", true},     {"process", "restart", true}, {"updater", "check", true},
      {"updater", "download", true}, {"updater", "install", true}, {"updater", "download_and_install", true},
      {"process", "kill", false},    {"app", "hide", false},       {"app", "set_theme", false},
      {"test", "emit", false},       {"Process", "exit", false},   {"updater", "check ", false},
  };
  for (const auto& c : cases) EXPECT_EQ(ctx.allows(c.plugin, c.op), c.allowed) << c.plugin << "|" << c.op;
  const auto with_test = build_app_context(embedded_assets(), fake_env({{"QUORVEL_TEST_EVENTS", "1"}}));
  EXPECT_TRUE(with_test.test_events);
  EXPECT_TRUE(with_test.allows("test", "emit"));
  EXPECT_TRUE(with_test.allows("test", "echo"));
  EXPECT_FALSE(build_app_context(embedded_assets(), fake_env({{"QUORVEL_TEST_EVENTS", "yes"}})).test_events);
}

TEST(AppContext, UpdaterSettingsFromEnvironment) {
  const auto ctx = build_app_context(
      embedded_assets(),
      fake_env({{"QUORVEL_UPDATE_ENDPOINT", "http://127.0.0.1:9/latest.json"}, {"QUORVEL_UPDATE_PUBKEY", kOtherKey}}));
  EXPECT_EQ(ctx.updater.endpoint, "http://127.0.0.1:9/latest.json");
  EXPECT_EQ(ctx.updater.public_key, kOtherKey);
  // Empty values mean "not set".
  const auto defaults =
      build_app_context(embedded_assets(), fake_env({{"QUORVEL_UPDATE_ENDPOINT", ""}, {"QUORVEL_UPDATE_PUBKEY", ""}}));
  EXPECT_EQ(defaults.updater.public_key, build_app_context(embedded_assets(), fake_env({})).updater.public_key);
  // The key line alone is a key too.
  const std::string line = "RWSId2ZVRDMiERERERERERERERERERERERERERERERERERERERERERER";
  EXPECT_EQ(build_app_context(embedded_assets(), fake_env({{"QUORVEL_UPDATE_PUBKEY", line}})).updater.public_key, line);
}

TEST(AppContext, InvalidSettingsFail) {
  const struct {
    const char* key;
    const char* value;
    const char* message;
  } cases[] = {
      {"QUORVEL_UPDATE_ENDPOINT", "ftp://x/latest.json", "invalid updater endpoint"},
      {"QUORVEL_UPDATE_ENDPOINT", "https:///latest.json", "no host"},
      {"QUORVEL_UPDATE_ENDPOINT", "https://a b/latest.json", "blanks"},
      {"QUORVEL_UPDATE_PUBKEY", "not base64 !", "invalid updater public key: "},
      {"QUORVEL_UPDATE_PUBKEY", "aGVsbG8=", "invalid updater public key: "},
      // a comment line followed by a 10-byte key
      {"QUORVEL_UPDATE_PUBKEY", "dW50cnVzdGVkIGNvbW1lbnQ6IHgKUldRQUFBQUFBQUFBQUE9PQo=", "invalid updater public key: "},
  };
  for (const auto& c : cases) {
    try {
      (void)build_app_context(embedded_assets(), fake_env({{c.key, c.value}}));
      ADD_FAILURE() << c.value << " was accepted";
    } catch (const std::runtime_error& e) {
      EXPECT_THAT(e.what(), HasSubstr(c.message)) << c.value;
    }
  }
}

TEST(AppContext, AssetsWithoutIndexPageFail) {
  EXPECT_THROW((void)build_app_context(embedded_assets().subspan(0, 0), fake_env({})), std::runtime_error);
}

}  // namespace
}  // namespace quorvel::host
