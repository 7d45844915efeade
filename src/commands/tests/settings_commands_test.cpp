#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>

#include "commands/app_config.hpp"
#include "commands/register_all.hpp"
#include "lib/tests/test_app.hpp"

using namespace quorvel;
using nlohmann::json;

namespace {

class SettingsTest : public ::testing::Test {
protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("quorvel-settings-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    auto s = Storage::open(dir_ / "tamsek.sqlite3");
    ASSERT_TRUE(s) << s.error();
    storage_ = std::move(*s);
    t_ = std::make_unique<quorvel::testing::TestApp>(storage_);
    register_all_commands(t_->dispatcher);
  }
  void TearDown() override {
    t_.reset();
    storage_.reset();
    std::filesystem::remove_all(dir_);
  }
  json call(const std::string& name, const json& args = json::object()) {
    const auto a = t_->call(name, args.dump());
    EXPECT_TRUE(a.ok) << name << ": " << a.body;
    return json::parse(a.body);
  }
  std::optional<std::string> stored(const std::string& key) { return *storage_->get_app_kv(key); }

  std::filesystem::path dir_;
  std::shared_ptr<Storage> storage_;
  std::unique_ptr<quorvel::testing::TestApp> t_;
};

}  // namespace

TEST(AppConfig, MaskNeverShowsMostOfAKey) {
  const std::string b4 = "\u2022\u2022\u2022\u2022";
  struct Case {
    std::string key, preview;
  } cases[] = {
      {"", ""},
      {"   ", ""},
      {"abc", b4 + b4},
      {"12345678", b4 + b4},
      {"123456789", b4 + b4},
      {" 0123456789abcdef ", b4 + "cdef"},
      {"0123456789abcdef0123456789abcdef", "0123" + b4 + "cdef"},
      {"行情行情行情行情行情行情行情行情数据", b4 + "情行情数据"},
  };
  cases[7].preview = b4 + "行情数据";
  for (const auto& c : cases) EXPECT_EQ(mask_api_key(c.key), c.preview) << c.key;
}

TEST(AppConfig, StringListsAndPolicies) {
  EXPECT_EQ(parse_string_list(" [\"a\",\"b\"] "), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(parse_string_list("[]"), std::vector<std::string>{});
  for (const char* bad : {"", "x", "[1]", "[\"a\",2]", "[\"a\"] x", "{}", "\"a\""})
    EXPECT_FALSE(parse_string_list(bad)) << bad;
  EXPECT_EQ(normalize_data_source_policy(" fuyao_first\u3000"), "fuyao_first");
  EXPECT_EQ(normalize_data_source_policy("FUYAO_FIRST"), "auto");
  EXPECT_EQ(normalize_data_source_policy(""), "auto");
}

TEST_F(SettingsTest, DefaultsOfAFreshStore) {
  EXPECT_EQ(call("get_config"),
            json::parse(R"({"has_api_key":false,"api_key_preview":"","theme":"light",
              "default_symbol":"300750.SZ","color_scheme":"intl",
              "favorite_tools":["rectangle","text_note","price_range","horizontal_line","fib_retracement","trend_line"],
              "alert_webhook_url":"","data_source_policy":"auto"})"));
  EXPECT_EQ(t_->state.active_symbol.get(), "300750.SZ");
  EXPECT_EQ(t_->state.active_timeframe.get(), "1d");
  EXPECT_EQ(t_->state.active_adjust.get(), "forward");
}

TEST_F(SettingsTest, WritesNormaliseAsTheKeyTableSays) {
  struct Case {
    const char* command;
    json args;
    const char* key;
    const char* stored;
  } cases[] = {
      {"save_theme", {{"theme", "dark"}}, "theme", "dark"},
      {"save_theme", {{"theme", "Dark"}}, "theme", "light"},
      {"save_theme", {{"theme", " dark"}}, "theme", "light"},
      {"save_color_scheme", {{"colorScheme", "cn"}}, "color_scheme", "cn"},
      {"save_color_scheme", {{"colorScheme", "CN"}}, "color_scheme", "intl"},
      {"save_data_source_policy", {{"policy", "  fuyao_first "}}, "data_source_policy", "fuyao_first"},
      {"save_data_source_policy", {{"policy", "FUYAO_FIRST"}}, "data_source_policy", "auto"},
      {"save_alert_webhook", {{"webhookUrl", "  https://hooks.example/x \u3000"}}, "alert_webhook_url",
       "https://hooks.example/x"},
      {"save_favorite_tools", {{"tools", json::array()}}, "favorite_tools", "[]"},
      {"save_favorite_tools", {{"tools", {"trend_line", "文字"}}}, "favorite_tools", "[\"trend_line\",\"文字\"]"},
      {"save_api_key", {{"apiKey", "   "}}, "fuyao_api_key", ""},
  };
  for (const auto& c : cases) {
    call(c.command, c.args);
    EXPECT_EQ(stored(c.key), c.stored) << c.command << " " << c.args.dump();
  }
  // An empty stored list reads as the defaults; an empty key is no key.
  call("save_favorite_tools", {{"tools", json::array()}});
  const auto cfg = call("get_config");
  EXPECT_EQ(cfg["favorite_tools"].size(), 6u);
  EXPECT_EQ(cfg["has_api_key"], false);
  EXPECT_EQ(cfg["api_key_preview"], "");
  ASSERT_TRUE(storage_->set_app_kv("favorite_tools", "[\"a\",1]"));
  EXPECT_EQ(call("get_config")["favorite_tools"].size(), 6u);
}

TEST_F(SettingsTest, SavingTheKeyResetsHealthEmptiesTheCacheAndWakesTheMonitor) {
  auto& s = t_->state;
  s.provider_health.record_failure("fuyao", {}, "e");
  s.provider_health.record_failure("fuyao", "cn", "e");
  s.candle_cache.insert({"A", "1d", "forward"}, {});
  ASSERT_FALSE(s.monitor_wake.try_take());
  const auto cfg = call("save_api_key", {{"apiKey", "  0123456789abcdef0123456789abcdef "}});
  EXPECT_EQ(cfg["has_api_key"], true);
  EXPECT_EQ(cfg["api_key_preview"], "0123\u2022\u2022\u2022\u2022cdef");
  EXPECT_EQ(cfg.dump().find("456789ab"), std::string::npos);
  EXPECT_EQ(s.candle_cache.size(), 0u);
  EXPECT_TRUE(s.monitor_wake.try_take());
  EXPECT_FALSE(s.monitor_wake.try_take());  // at most one pending wake-up
  const auto rows = s.provider_health.snapshot();
  EXPECT_EQ(rows[3].provider, "fuyao");
  EXPECT_EQ(rows[3].consecutive_failures, 0u);
  EXPECT_EQ(rows.back().provider, "fuyao:cn");
  EXPECT_EQ(rows.back().consecutive_failures, 1u);

  // The webhook save touches neither the monitor nor the cache.
  s.candle_cache.insert({"A", "1d", "forward"}, {});
  call("save_alert_webhook", {{"webhookUrl", "x"}});
  EXPECT_EQ(s.candle_cache.size(), 1u);
  EXPECT_FALSE(s.monitor_wake.try_take());
  call("save_data_source_policy", {{"policy", "auto"}});
  EXPECT_EQ(s.candle_cache.size(), 0u);
  EXPECT_TRUE(s.monitor_wake.try_take());
}

TEST_F(SettingsTest, ChartContextTakesTrimmedNonBlankTexts) {
  call("set_chart_context", {{"thscode", " 600519.SH "}, {"timeframe", ""}, {"adjust", "none"}});
  EXPECT_EQ(t_->state.active_symbol.get(), "600519.SH");
  EXPECT_EQ(t_->state.active_timeframe.get(), "1d");
  EXPECT_EQ(t_->state.active_adjust.get(), "none");
  call("set_active_symbol", {{"thscode", "aapl.us"}});
  EXPECT_EQ(t_->state.active_symbol.get(), "aapl.us");
  call("set_active_symbol", {{"thscode", "\u3000"}});
  EXPECT_EQ(t_->state.active_symbol.get(), "aapl.us");
}

TEST_F(SettingsTest, InitialActiveSymbolComesFromTheStoredDefault) {
  struct Case {
    const char* stored;
    const char* active;
  } cases[] = {{"   ", "300750.SZ"}, {" 600519.SH", " 600519.SH"}, {"", "300750.SZ"}};
  for (const auto& c : cases) {
    ASSERT_TRUE(storage_->set_app_kv("default_symbol", c.stored));
    EXPECT_EQ(initial_active_symbol(*storage_), c.active);
  }
  EXPECT_EQ(call("get_config")["default_symbol"], "");
}
