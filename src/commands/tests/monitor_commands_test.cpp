#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "commands/register_all.hpp"
#include "market/market_json.hpp"
#include "monitor/tests/fake_quote_router.hpp"
#include "state/tests/test_app.hpp"
#include "storage/tests/temp_store.hpp"
#include "testing/fake_server.hpp"

using namespace quorvel;
using Json = nlohmann::json;
using quorvel::testing::FakeServer;
using quorvel::testing::test_quote;

namespace {

class MonitorCommands : public quorvel::testing::TempStore {
protected:
  void SetUp() override {
    TempStore::SetUp();
    app_ = std::make_unique<quorvel::testing::TestApp>(store_);
    register_all_commands(app_->dispatcher);
    router_.plug_into(app_->state);
    ASSERT_TRUE(store_->replace_watchlist({}));
    app_->state.active_symbol.set("600519.SH");
  }
  void TearDown() override {
    app_->runtime.stop();
    router_.drop_hold();
    app_.reset();
    TempStore::TearDown();
  }
  Json ok(const std::string& name, const std::string& args) {
    const auto a = app_->call(name, args);
    EXPECT_TRUE(a.ok) << name << " " << args << ": " << a.body;
    return a.ok ? Json::parse(a.body) : Json();
  }

  std::unique_ptr<quorvel::testing::TestApp> app_;
  quorvel::testing::FakeQuoteRouter router_;
};

}  // namespace

TEST_F(MonitorCommands, PollSnapshotsNowAnswersThePollsQuotes) {
  router_.answer = [](const std::vector<std::string>& codes) -> Result<RoutedSnapshots> {
    RoutedSnapshots r;
    for (const auto& c : codes) r.quotes.push_back(test_quote(c, 10.5));
    return r;
  };
  for (const char* args : {"{}", R"({"extraCodes":null})", R"({"extraCodes":[]})"})
    EXPECT_EQ(app_->call("poll_snapshots_now", args).body, serialize_snapshots({test_quote("600519.SH", 10.5)}))
        << args;
  const auto extra = ok("poll_snapshots_now", R"({"extraCodes":[" 00700.HK ","","00700.HK","600519.SH"]})");
  ASSERT_EQ(extra.size(), 2u);
  EXPECT_EQ(extra[1]["thscode"], "00700.HK");
  for (const auto& call : router_.calls()) EXPECT_TRUE(call.full_fallback);

  const auto bad = app_->call("poll_snapshots_now", R"({"extraCodes":"600519.SH"})");
  EXPECT_FALSE(bad.ok);
  EXPECT_TRUE(bad.body.starts_with("invalid args `extraCodes` for command `poll_snapshots_now`")) << bad.body;
  EXPECT_EQ(router_.call_count(), 4u);

  router_.answer = [](const std::vector<std::string>&) -> Result<RoutedSnapshots> { return err("disk I/O error"); };
  const auto failed = app_->call("poll_snapshots_now", "{}");
  EXPECT_FALSE(failed.ok);
  EXPECT_EQ(failed.body, "disk I/O error");
}

TEST_F(MonitorCommands, TestAlertWebhookSendsTheProbeToTheGivenOrStoredUrl) {
  FakeServer server;
  server.on_post("/given", quorvel::testing::Reply::status_only(200));
  server.on_post("/stored", quorvel::testing::Reply::status_only(400));

  auto r = ok("test_alert_webhook", R"({"webhookUrl":"  )" + server.base_url() + R"(/given "})");
  EXPECT_EQ(r["ok"], true);
  EXPECT_EQ(r["message"], "Webhook 测试消息发送成功");
  EXPECT_TRUE(r["latency_ms"].is_number_unsigned());
  ASSERT_EQ(server.request_count(), 1u);
  const auto body = Json::parse(server.requests()[0].body);
  EXPECT_EQ(body["title"], "Quorvel Webhook 连通性测试");
  EXPECT_EQ(body["message"], "警报外部推送配置成功，盘中触发价格/涨跌幅警报时将自动推送到此通道。");

  // Blank or null: nothing stored gives the empty-URL failure, not an error.
  for (const char* args : {"{}", R"({"webhookUrl":null})", R"({"webhookUrl":" "})"}) {
    r = ok("test_alert_webhook", args);
    EXPECT_EQ(r["ok"], false) << args;
    EXPECT_EQ(r["message"], "Webhook URL 为空") << args;
    EXPECT_LT(r["latency_ms"].get<std::uint64_t>(), 1000u) << args;
  }
  ASSERT_TRUE(store_->set_app_kv("alert_webhook_url", server.base_url() + "/stored"));
  r = ok("test_alert_webhook", R"({"webhookUrl":""})");
  EXPECT_EQ(r["ok"], false);
  EXPECT_EQ(r["message"], "Webhook 返回 HTTP 400");
  EXPECT_EQ(server.request_count(), 2u);

  const auto bad = app_->call("test_alert_webhook", R"({"webhookUrl":5})");
  EXPECT_FALSE(bad.ok);
  EXPECT_TRUE(bad.body.starts_with("invalid args `webhookUrl`")) << bad.body;
}
