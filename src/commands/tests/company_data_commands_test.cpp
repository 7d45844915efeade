// get_chart_events and get_fundamental_overview through the dispatcher, with a real store
// and a fake Fuyao server.
#include <string>

#include <gtest/gtest.h>

#include "commands/company_data_commands.hpp"
#include "providers/fuyao/tests/fuyao_test_support.hpp"
#include "state/tests/test_app.hpp"
#include "storage/tests/temp_store.hpp"

using namespace quorvel;
using namespace quorvel::testing;
using FakeReply = quorvel::testing::Reply;

namespace {

// Must be longer than 8 characters: the log test searches for what follows the first 8.
constexpr const char* kKey = "fy-live-5Hq2xN8Lw3Tz9Kp4Rb7Vd1Mc6";

std::string golden(const std::string& name) {
  // A fixture file may end in a line break that the answer body does not have; line breaks
  // elsewhere are kept.
  std::string s = fuyao_fixture(name);
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
  return s;
}

// Runs the company commands against a real temporary store and a local fake server. Only this
// command group is registered, and a test chooses the stored key and the server's answers itself.
class CompanyData : public TempStore {
protected:
  void SetUp() override {
    TempStore::SetUp();
    // The base set-up comes first because it provides store_, which the app is built on.
    app = std::make_unique<TestApp>(store_);
    // Replaces the client before any command runs, so the requests reach the fake server, where
    // they can be counted and inspected.
    app->state.fuyao_client = std::make_unique<FuyaoClient>(fuyao_client_for(server));
    register_company_data_commands(app->dispatcher);
  }
  void TearDown() override {
    // The app goes before the base tears down the store it uses.
    app.reset();
    TempStore::TearDown();
  }
  // Writes straight to the store without the trimming of save_api_key, so tests can plant padded,
  // blank or broken keys.
  void save_key(const std::string& key) { ASSERT_TRUE(store_->set_app_kv("fuyao_api_key", key)); }
  // Serves six endpoints. Chart events ask for two of them and the overview for five, so the
  // income statements feed both.
  void serve_fixtures() {
    server.on_get("/api/a-share/corporate-actions/adjustment-factors",
                  FakeReply::json(fuyao_fixture("adjustment_factors_600519.json")));
    server.on_get("/api/a-share/financials/income-statements",
                  FakeReply::json(fuyao_fixture("income_statements_600519.json")));
    server.on_get("/api/a-share/valuations/snapshot", FakeReply::json(fuyao_fixture("valuation_snapshot_600519.json")));
    server.on_get("/api/a-share/financials/balance-sheets",
                  FakeReply::json(fuyao_fixture("balance_sheets_600519.json")));
    server.on_get("/api/a-share/financials/cash-flow-statements",
                  FakeReply::json(fuyao_fixture("cash_flow_statements_600519.json")));
    server.on_get("/api/a-share/financials/indicators",
                  FakeReply::json(fuyao_fixture("financial_indicators_600519.json")));
  }
  host::Answer call(const std::string& name, const std::string& thscode) {
    // Building the arguments as JSON passes codes with blanks on exactly as given.
    return app->call(name, nlohmann::json{{"thscode", thscode}}.dump());
  }

  // Declared before app and so destroyed after it, which keeps the server alive for as long as the
  // client that points to it.
  FakeServer server;
  std::unique_ptr<TestApp> app;
};

// Compared byte for byte, so the field order counts as well as the values.
const std::string kNoKeyOverview =
    R"({"thscode":" 600519.sh ","reportPeriod":null,"valuation":null,"indicatorGroups":[],"incomeRows":[],)"
    R"("balanceRows":[],"cashflowRows":[],"valuationBasis":[],)"
    R"("note":"未配置同花顺扶摇 API Key，请在右上角设置中填写以加载财务与估值数据"})";

}  // namespace

TEST_F(CompanyData, WithoutAKeyNothingIsAsked) {
  serve_fixtures();
  for (const char* stored : {"", "   \u3000"}) {
    // The first round stores nothing at all. The second stores blanks with an ideographic space
    // among them, which must count as no key too.
    if (*stored) save_key(stored);
    const auto events = call("get_chart_events", "600519.SH");
    EXPECT_TRUE(events.ok);
    EXPECT_EQ(events.body, "[]");
    const auto overview = call("get_fundamental_overview", " 600519.sh ");
    ASSERT_TRUE(overview.ok);
    EXPECT_EQ(overview.body, kNoKeyOverview);  // the code echoed as sent
  }
  // The fixtures were ready to be served, so a count of zero shows that the missing key stopped
  // the requests and not a server without answers.
  EXPECT_EQ(server.request_count(), 0u);
  // A missing argument is an error even without a key; it is not hidden behind the empty list.
  const auto missing = app->call("get_chart_events", "{}");
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(
      missing.body,
      "invalid args `thscode` for command `get_chart_events`: command get_chart_events missing required key thscode");
}

// A key that can no longer be read is a store error, not a missing key: both commands
// answer the store's text, neither answers as if no key were configured.
TEST_F(CompanyData, AStoreErrorReadingTheKeyIsReportedAsSuch) {
  serve_fixtures();
  save_key(kKey);
  // Written by SQL because set_app_kv would store a readable value; this one makes the read fail.
  exec(
      "UPDATE app_kv SET value = 'secretbox:v1:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA' "
      "WHERE key = 'fuyao_api_key'");
  // The expected error is taken from the store itself, so the commands must pass it on unchanged.
  const auto stored = store_->get_app_kv("fuyao_api_key");
  ASSERT_FALSE(stored);
  for (const char* command : {"get_chart_events", "get_fundamental_overview"}) {
    const auto a = call(command, "600519.SH");
    EXPECT_FALSE(a.ok) << command;
    EXPECT_EQ(a.body, stored.error()) << command;
    EXPECT_NE(a.body.find("无法解密"), std::string::npos) << command;
  }
  EXPECT_EQ(server.request_count(), 0u);
}

TEST_F(CompanyData, ChartEventsFromDividendsAndEarnings) {
  serve_fixtures();
  // Stored with blanks around it, to show that the key is trimmed when it is read and not just
  // when it is saved.
  save_key(std::string("  ") + kKey + " ");
  const auto a = call("get_chart_events", " 600519.sh ");
  ASSERT_TRUE(a.ok) << a.body;
  EXPECT_EQ(a.body, golden("chart_events_600519.golden.json"));
  const auto reqs = server.requests();
  ASSERT_EQ(reqs.size(), 2u);
  for (const auto& r : reqs) {
    EXPECT_EQ(r.param("thscode"), " 600519.sh ");  // passed on as typed
    EXPECT_EQ(r.header("X-api-key"), kKey);        // trimmed
  }

  // These codes are answered with an empty list without a request: the count below is still 2.
  for (const char* code : {"AAPL.US", "00700.HK", "BTCUSDT.CRYPTO"}) {
    const auto none = call("get_chart_events", code);
    EXPECT_EQ(none.body, "[]") << code;
  }
  EXPECT_EQ(server.request_count(), 2u);
}

TEST_F(CompanyData, ChartEventsOfOneRequestWhenTheOtherFails) {
  save_key(kKey);
  // With the dividend request failing, the answer is still a success and holds the earnings events
  // alone.
  server.on_get("/api/a-share/corporate-actions/adjustment-factors", FakeReply::status_only(502));
  server.on_get("/api/a-share/financials/income-statements",
                FakeReply::json(R"({"code":0,"data":{"item":[)"
                                R"({"fiscal_year":2024,"fiscal_period":"Q3","period_end_ms":1727654400999},)"
                                R"({"fiscal_period":"Q2","report_date_ms":-1500,"basic_eps":-0.125},)"
                                R"({"fiscal_year":2024,"operating_income":1}]}})"));
  const auto a = call("get_chart_events", "600519.SH");
  ASSERT_TRUE(a.ok) << a.body;
  // The rows come out sorted by time. -1500 ms becomes -1, cut toward zero where rounding down
  // would give -2, and a missing fiscal year shows as 0. Q3 has no report date, so its period end
  // is used, and 1727654400999 ms loses its fraction. The row with no date at all gives no event.
  // -0.125 is a tie at two decimals and prints as -0.12.
  EXPECT_EQ(a.body, R"([{"time":-1,"kind":"E","title":"0 Q2","detail":"EPS -0.12"},)"
                    R"({"time":1727654400,"kind":"E","title":"2024 Q3","detail":""}])");

  server.on_get(
      "/api/a-share/corporate-actions/adjustment-factors",
      FakeReply::json(R"({"code":0,"data":{"item":[{"ex_date_ms":1727654400000,"dividend_per_share":2.125}]}})"));
  server.on_get(
      "/api/a-share/financials/income-statements",
      FakeReply::json(
          R"({"code":0,"data":{"item":[{"fiscal_year":2024,"fiscal_period":"Q3","report_date_ms":1727654400000,"net_profit":-2.345e9}]}})"));
  // Both events fall on 1727654400, and the dividend comes before the earnings. 2.125 prints as
  // 2.12 in the title but in full in the three-decimal detail; -2.345e9 divided by 1e8 gives
  // -23.45亿.
  const auto same_second = call("get_chart_events", "600519.SH");
  EXPECT_EQ(same_second.body,
            R"([{"time":1727654400,"kind":"D","title":"分红 2.12元","detail":"每股派息 2.125 元，送转 0.000 股"},)"
            R"({"time":1727654400,"kind":"E","title":"2024 Q3","detail":"净利润 -23.45亿"}])");
}

TEST_F(CompanyData, TheFundamentalOverviewAnswer) {
  serve_fixtures();
  save_key(kKey);
  const auto a = call("get_fundamental_overview", "600519.sh");
  ASSERT_TRUE(a.ok) << a.body;
  EXPECT_EQ(a.body, golden("fundamental_overview_600519.golden.json"));

  // No A-share test of its own: any code with a key is asked for.
  const std::size_t before = server.request_count();
  const auto us = call("get_fundamental_overview", "AAPL.US");
  ASSERT_TRUE(us.ok);
  // Unlike chart events, which ask nothing for such a code, the overview sends its five requests.
  // Counting from before leaves out those of the first call.
  EXPECT_EQ(server.request_count(), before + 5);
  EXPECT_NE(us.body.find(R"("thscode":"AAPL.US")"), std::string::npos);
}

// The key appears in no diagnostic line and no answer, whatever fails.
TEST_F(CompanyData, TheKeyIsInNoLogLineAndNoAnswer) {
  save_key(kKey);
  // The server's own error message repeats the key, so masking has to cover text that comes from
  // outside as well.
  const std::string echo = std::string(R"({"code":2001,"message":"key )") + kKey + R"( is not valid"})";
  // Three kinds of failure follow: an error code inside a JSON body, an HTTP status, and a body
  // that is not JSON.
  server.on_get("/api/a-share/valuations/snapshot", FakeReply::json(echo));
  server.on_get("/api/a-share/financials/income-statements", FakeReply::status_only(429));
  server.on_get("/api/a-share/financials/indicators", FakeReply::text("<html>oops</html>", "text/html"));
  server.on_get("/api/a-share/corporate-actions/adjustment-factors", FakeReply::json(echo));
  std::vector<std::string> answers;
  ::testing::internal::CaptureStderr();
  ::testing::internal::CaptureStdout();
  // Runs while both streams are captured; the calls must stay between the capture and the two
  // reads below.
  answers.push_back(call("get_chart_events", "600519.SH").body);
  answers.push_back(call("get_fundamental_overview", "600519.SH").body);
  save_key(std::string("fy-a\nb-") + kKey);  // a line break: refused unsent
  answers.push_back(call("get_fundamental_overview", "600519.SH").body);
  const std::string err = ::testing::internal::GetCapturedStderr();
  const std::string out = ::testing::internal::GetCapturedStdout();

  // The key with the line break ends in the whole of kKey, so this one search covers it too.
  const std::string secret = std::string(kKey).substr(8);  // any visible part of it
  EXPECT_EQ(err.find(secret), std::string::npos) << err;
  EXPECT_EQ(out.find(secret), std::string::npos) << out;
  for (const auto& a : answers) EXPECT_EQ(a.find(secret), std::string::npos) << a;
  // Both requests of the chart events failed, yet the answer is an empty list and not an error.
  EXPECT_EQ(answers[0], "[]");
  // Each failed part is named with its reason, joined by a full-width semicolon, and the key in
  // the echoed message has become ***.
  EXPECT_NE(
      answers[1].find("估值: API Key 无效或缺失 (code=2001): key *** is not valid；利润表: 扶摇 API 返回 HTTP 429；"
                      "财务指标: 解析响应 JSON 失败: expected value at line 1 column 1"),
      std::string::npos)
      << answers[1];
  EXPECT_NE(answers[2].find("网络请求失败: API Key 含有控制字符或换行，已拒绝发送"), std::string::npos) << answers[2];
  std::size_t with_key = 0;
  // Adds 1 for a request whose header equals kKey in full, so a single request with another key
  // would make the counts differ.
  for (const auto& r : server.requests()) with_key += r.header("X-api-key") == kKey;
  EXPECT_EQ(with_key, server.request_count());  // the broken key was never sent
}
