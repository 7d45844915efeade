/*
 * Runs the settings commands through the dispatcher against a real database in a temporary
 * directory, after two plain tests of the parsing and masking functions. A fixture test sends JSON
 * arguments to a command by name and then checks up to three places: the JSON answer, the value
 * read back from the store, and the in-memory state shared by the commands. The last two tests go
 * below the store, spoiling its key file or reading and writing the table with SQLite directly, to
 * check what is sealed on disk. Within one test the store keeps what earlier calls wrote, so the
 * order of calls matters.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sqlite3.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "commands/app_config.hpp"
#include "commands/register_all.hpp"
#include "state/tests/test_app.hpp"

using namespace quorvel;
using nlohmann::json;

namespace {

class SettingsTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Process id and test name together keep tests that run at the same time in separate
    // directories; the removal below clears what an earlier run with the same id may have left.
    dir_ = std::filesystem::temp_directory_path() / ("quorvel-settings-" + std::to_string(::getpid()) + "-" +
                                                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    auto s = Storage::open(dir_ / "tamsek.sqlite3");
    // A fatal failure here skips the test body but not TearDown, which then resets pointers that
    // are still null.
    ASSERT_TRUE(s) << s.error();
    storage_ = std::move(*s);
    t_ = std::make_unique<quorvel::testing::TestApp>(storage_);
    register_all_commands(t_->dispatcher);
  }
  void TearDown() override {
    // The app is built on the store, so it goes first, and the store is let go before its files
    // are deleted.
    t_.reset();
    storage_.reset();
    std::filesystem::remove_all(dir_);
  }
  // A failed call is recorded without stopping the test, because a fatal assertion cannot be used
  // in a function that returns a value. The body is parsed either way, so a body that is not JSON
  // throws and ends the test.
  json call(const std::string& name, const json& args = json::object()) {
    const auto a = t_->call(name, args.dump());
    EXPECT_TRUE(a.ok) << name << ": " << a.body;
    return json::parse(a.body);
  }
  // Strips the outer success-or-error layer, so use it only where the read is expected to succeed;
  // the key-file test calls get_app_kv itself because it wants the error.
  std::optional<std::string> stored(const std::string& key) { return *storage_->get_app_kv(key); }

  std::filesystem::path dir_;
  std::shared_ptr<Storage> storage_;
  std::unique_ptr<quorvel::testing::TestApp> t_;
};

}  // namespace

// Blanks around the key do not count towards its length. Up to 9 characters show nothing, not even
// the length; 16 show the last four; 32 show the first four and the last four.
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
  // Replaces the five-character tail in the table before the loop compares. Length and tail are
  // counted in characters, not bytes: this key has 18 characters but 54 bytes, and it still gets
  // no leading part, unlike the 32-character one.
  cases[7].preview = b4 + "行情数据";
  for (const auto& c : cases) EXPECT_EQ(mask_api_key(c.key), c.preview) << c.key;
}

TEST(AppConfig, StringListsAndPolicies) {
  EXPECT_EQ(parse_string_list(" [\"a\",\"b\"] "), (std::vector<std::string>{"a", "b"}));
  // An empty list is a successful parse, distinct from the failures below, where one element that
  // is not a string or any text after the list rejects the whole input.
  EXPECT_EQ(parse_string_list("[]"), std::vector<std::string>{});
  for (const char* bad : {"", "x", "[1]", "[\"a\",2]", "[\"a\"] x", "{}", "\"a\""})
    EXPECT_FALSE(parse_string_list(bad)) << bad;
  // Trimming includes the ideographic space U+3000, but case must match exactly; anything
  // unrecognised becomes auto.
  EXPECT_EQ(normalize_data_source_policy(" fuyao_first\u3000"), "fuyao_first");
  EXPECT_EQ(normalize_data_source_policy("FUYAO_FIRST"), "auto");
  EXPECT_EQ(normalize_data_source_policy(""), "auto");
}

TEST_F(SettingsTest, DefaultsOfAFreshStore) {
  EXPECT_EQ(call("get_config"), json::parse(R"({"has_api_key":false,"api_key_preview":"","theme":"light",
              "default_symbol":"300750.SZ","color_scheme":"intl",
              "favorite_tools":["rectangle","text_note","price_range","horizontal_line","fib_retracement","trend_line"],
              "alert_webhook_url":"","data_source_policy":"auto"})"));
  EXPECT_EQ(t_->state.active_symbol.get(), "300750.SZ");
  EXPECT_EQ(t_->state.active_timeframe.get(), "1d");
  EXPECT_EQ(t_->state.active_adjust.get(), "forward");
}

// Each row gives a command, its arguments and the text expected in the store. The theme is matched
// as it comes, so a leading blank already makes it light, while the policy and the webhook address
// are trimmed first.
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
      {"save_alert_webhook",
       {{"webhookUrl", "  https://hooks.example/x \u3000"}},
       "alert_webhook_url",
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
  // Six is the number of default tools, so the empty list saved above was replaced on reading, not
  // on writing: the table shows it stored as [].
  EXPECT_EQ(cfg["favorite_tools"].size(), 6u);
  EXPECT_EQ(cfg["has_api_key"], false);
  EXPECT_EQ(cfg["api_key_preview"], "");
  // Written straight to the store, since the number in the list makes it unparsable as a string
  // list; get_config falls back to the six defaults instead of failing.
  ASSERT_TRUE(storage_->set_app_kv("favorite_tools", "[\"a\",1]"));
  EXPECT_EQ(call("get_config")["favorite_tools"].size(), 6u);
}

TEST_F(SettingsTest, SavingTheKeyResetsHealthEmptiesTheCacheAndWakesTheMonitor) {
  auto& s = t_->state;
  // Two separate rows: one for the provider as a whole, one for its cn part. Saving the key must
  // clear the first and leave the second at 1.
  s.provider_health.record_failure("fuyao", {}, "e");
  s.provider_health.record_failure("fuyao", "cn", "e");
  // Something has to be in the cache, or the size of 0 checked later would prove nothing.
  s.candle_cache.insert({"A", "1d", "forward"}, {});
  ASSERT_FALSE(s.monitor_wake.try_take());
  const auto cfg = call("save_api_key", {{"apiKey", "  0123456789abcdef0123456789abcdef "}});
  EXPECT_EQ(cfg["has_api_key"], true);
  EXPECT_EQ(cfg["api_key_preview"], "0123\u2022\u2022\u2022\u2022cdef");
  // This run of characters lies in the masked middle of the key, so it must not turn up anywhere
  // in the answer, whatever the field.
  EXPECT_EQ(cfg.dump().find("456789ab"), std::string::npos);
  EXPECT_EQ(s.candle_cache.size(), 0u);
  EXPECT_TRUE(s.monitor_wake.try_take());
  EXPECT_FALSE(s.monitor_wake.try_take());  // at most one pending wake-up
  const auto rows = s.provider_health.snapshot();
  // Relies on the order of the snapshot: the provider's own row has a fixed place at index 3, and
  // the row for its part comes last.
  EXPECT_EQ(rows[3].provider, "fuyao");
  EXPECT_EQ(rows[3].consecutive_failures, 0u);
  EXPECT_EQ(rows.back().provider, "fuyao:cn");
  EXPECT_EQ(rows.back().consecutive_failures, 1u);

  // The webhook save touches neither the monitor nor the cache.
  s.candle_cache.insert({"A", "1d", "forward"}, {});
  call("save_alert_webhook", {{"webhookUrl", "x"}});
  EXPECT_EQ(s.candle_cache.size(), 1u);
  EXPECT_FALSE(s.monitor_wake.try_take());
  // The policy was already auto by default, so the cache is emptied and the monitor woken by the
  // save itself, not by a change of value.
  call("save_data_source_policy", {{"policy", "auto"}});
  EXPECT_EQ(s.candle_cache.size(), 0u);
  EXPECT_TRUE(s.monitor_wake.try_take());
}

// Blank texts leave the current value alone: the empty timeframe keeps 1d, and a symbol made only
// of U+3000 keeps the previous one. Other texts are trimmed but keep their case.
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

// Only a blank default is replaced; any other is used exactly as stored, leading blank included.
TEST_F(SettingsTest, InitialActiveSymbolComesFromTheStoredDefault) {
  struct Case {
    const char* stored;
    const char* active;
  } cases[] = {{"   ", "300750.SZ"}, {" 600519.SH", " 600519.SH"}, {"", "300750.SZ"}};
  for (const auto& c : cases) {
    ASSERT_TRUE(storage_->set_app_kv("default_symbol", c.stored));
    EXPECT_EQ(initial_active_symbol(*storage_), c.active);
  }
  // The last case left an empty text in the store, and get_config reports it as it is; the
  // fallback symbol applies to the active symbol, not to a stored empty default.
  EXPECT_EQ(call("get_config")["default_symbol"], "");
}

// The key file that protects the API key and the webhook address is lost, damaged or
// another installation's: get_config still answers (the key shown as one to enter
// again), and saving a key recovers for good.
TEST_F(SettingsTest, AnUnreadableKeyFileIsRecoveredFromTheSettingsDialog) {
  const auto key_file = dir_ / "tamsek.sqlite3.key";
  const std::string key = "0123456789abcdef0123456789abcdef";
  const struct {
    const char* what;
    void (*spoil)(const std::filesystem::path&);
    bool moved_aside;  // the unreadable file is kept beside the new one
  } cases[] = {
      {"missing", [](const std::filesystem::path& f) { std::filesystem::remove(f); }, false},
      {"damaged (wrong size)",
       [](const std::filesystem::path& f) { std::ofstream(f, std::ios::binary | std::ios::trunc) << "short"; }, true},
      {"another installation's",
       [](const std::filesystem::path& f) {
         // A file of 32 bytes has the right size for a key, so it is not set aside as damaged, yet
         // it cannot open what was sealed with the old one.
         std::ofstream(f, std::ios::binary | std::ios::trunc) << std::string(32, '\x5a');
       },
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    call("save_api_key", {{"apiKey", "old-key-0123456789abcdef0123456789"}});
    call("save_alert_webhook", {{"webhookUrl", "https://hooks.example/send?access_token=old"}});
    // A new process meets the spoiled file.
    t_.reset();
    storage_.reset();
    c.spoil(key_file);
    auto reopened = Storage::open(dir_ / "tamsek.sqlite3");
    ASSERT_TRUE(reopened) << reopened.error();
    storage_ = std::move(*reopened);
    t_ = std::make_unique<quorvel::testing::TestApp>(storage_);
    // The registrations went with the old app's dispatcher, so the new one needs its own.
    register_all_commands(t_->dispatcher);

    auto cfg = call("get_config");
    EXPECT_EQ(cfg["has_api_key"], false);
    EXPECT_EQ(cfg["api_key_preview"], kApiKeyToEnterAgain);
    EXPECT_EQ(cfg["alert_webhook_url"], "");
    EXPECT_EQ(cfg["theme"], "light");
    // Readers of the key still learn that it is there but unreadable, not absent.
    auto read = storage_->get_app_kv("fuyao_api_key");
    // Fatal, because the error text on the next line exists only when the read failed.
    ASSERT_FALSE(read);
    EXPECT_TRUE(read.error().starts_with("已保存的 API Key 无法解密")) << read.error();
    EXPECT_FALSE(load_api_key(t_->state));

    cfg = call("save_api_key", {{"apiKey", key}});
    EXPECT_EQ(cfg["has_api_key"], true);
    EXPECT_EQ(cfg["api_key_preview"], "0123\u2022\u2022\u2022\u2022cdef");
    cfg = call("save_alert_webhook", {{"webhookUrl", "https://hooks.example/send?access_token=new"}});
    EXPECT_EQ(cfg["alert_webhook_url"], "https://hooks.example/send?access_token=new");
    EXPECT_EQ(**load_api_key(t_->state), key);

    int aside = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir_)) {
      const auto name = e.path().filename().string();
      if (name.starts_with("tamsek.sqlite3.key.unreadable-")) {
        ++aside;
        // Removed so that each round counts from zero: the damaged case leaves one such file, and
        // the case after it expects none.
        std::filesystem::remove(e.path());
      }
    }
    EXPECT_EQ(aside, c.moved_aside ? 1 : 0);
    struct stat st {};
    ASSERT_EQ(::stat(key_file.c_str(), &st), 0);
    // The key file must be readable and writable by its owner alone, and full-sized again even
    // where the round began with a 5-byte file.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, 32);
  }
}

// The webhook address carries the chat platform's token: sealed at rest, shown in clear
// to its owner, and an address stored in clear by an earlier version reads as it was.
TEST_F(SettingsTest, TheWebhookAddressIsSealedAtRest) {
  const std::string url = "https://oapi.example/robot/send?access_token=8c1f0e2d7a";
  EXPECT_EQ(call("save_alert_webhook", {{"webhookUrl", " " + url + " "}})["alert_webhook_url"], url);
  EXPECT_EQ(stored("alert_webhook_url"), url);
  EXPECT_EQ(call("get_config")["alert_webhook_url"], url);
  // Reads the column over a separate connection, past the store's unsealing, so it sees what is
  // really saved. A missing row gives an empty text too.
  auto raw = [&] {
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open((dir_ / "tamsek.sqlite3").c_str(), &db), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT value FROM app_kv WHERE key = 'alert_webhook_url'", -1, &st, nullptr);
    std::string v = sqlite3_step(st) == SQLITE_ROW ? reinterpret_cast<const char*>(sqlite3_column_text(st, 0)) : "";
    sqlite3_finalize(st);
    sqlite3_close(db);
    return v;
  };
  EXPECT_TRUE(raw().starts_with("secretbox:v1:")) << raw();
  EXPECT_EQ(raw().find("8c1f0e2d7a"), std::string::npos);
  // A committed write may still sit in the write-ahead log and not yet in the main file, so both
  // are searched for the token.
  for (const char* suffix : {"", "-wal"}) {
    std::ifstream in(dir_ / (std::string("tamsek.sqlite3") + suffix), std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), {}};
    EXPECT_EQ(bytes.find("8c1f0e2d7a"), std::string::npos) << suffix;
  }
  ASSERT_TRUE(storage_->set_app_kv("theme", "dark"));  // an unprotected setting stays in clear
  EXPECT_EQ(*storage_->get_app_kv("theme"), "dark");

  // Written in clear by an earlier version.
  sqlite3* db = nullptr;
  // Going round the store keeps the address from being sealed. It comes back unchanged, blanks
  // included, and only get_config trims it.
  ASSERT_EQ(sqlite3_open((dir_ / "tamsek.sqlite3").c_str(), &db), SQLITE_OK);
  ASSERT_EQ(
      sqlite3_exec(db, "UPDATE app_kv SET value = ' https://legacy.example/hook ' WHERE key = 'alert_webhook_url'",
                   nullptr, nullptr, nullptr),
      SQLITE_OK);
  sqlite3_close(db);
  EXPECT_EQ(stored("alert_webhook_url"), " https://legacy.example/hook ");
  EXPECT_EQ(call("get_config")["alert_webhook_url"], "https://legacy.example/hook");
  // Saving empty clears it, unsealed.
  EXPECT_EQ(call("save_alert_webhook", {{"webhookUrl", "  "}})["alert_webhook_url"], "");
  EXPECT_EQ(raw(), "");
}
