// Daily history and the chart-event requests against a fake Fuyao server.
#include <chrono>

#include <gtest/gtest.h>

#include "providers/fuyao/fuyao_history.hpp"
#include "providers/fuyao/tests/fuyao_test_support.hpp"
#include "testing/run_await.hpp"

using namespace quorvel;
using namespace quorvel::testing;
using namespace std::chrono_literals;

namespace {

constexpr const char* kKey = "fy-test-1234567890abcdef";

Result<CandleList> history(const FuyaoClient& c, std::string code, std::string adjust, std::int64_t start = 1'000,
                           std::int64_t end = 2'000) {
  return run_await(fetch_fuyao_history(c, kKey, std::move(code), std::move(adjust), start, end));
}

}  // namespace

TEST(FuyaoHistory, RowsBecomeAscendingCandlesOnePerDate) {
  FakeServer server;
  server.on_get(kFuyaoStockHistoryPath, Reply::json(fuyao_fixture("history_600519.json")));
  const FuyaoClient client = fuyao_client_for(server);
  const auto r = history(client, "600519.SH", "forward", 1'700'000'000'000, 1'718'986'000'000);
  ASSERT_TRUE(r) << r.error();
  const CandleList expected{
      {1718380800, 1718380800999, 1425.5, 1433.0, 1419.0, 1430.0, 0, 0},
      {1718726400, 1718726400000, 1450.0, 1461.2, -1.0, 1459.9, 0, 0},
      {1718812800, 1718812800000, 1460.0, 1470.0, 1455.5, 1466.66, 31205, 4567890123},
      {1718899200, 1718899200000, 1468.0, 1478.9, 1460.01, 1470.5, 28101, 4131234567.5},
  };
  EXPECT_EQ(*r, expected);
  const auto rec = server.requests().at(0);
  EXPECT_EQ(rec.target, std::string(kFuyaoStockHistoryPath) +
                            "?thscode=600519.SH&interval=1d&start=1700000000000&end=1718986000000&adjust=forward");
}

TEST(FuyaoHistory, PathAdjustmentAndWindow) {
  FakeServer server;
  const std::string empty = R"({"code":0,"data":{"item":[]}})";
  server.on_get(kFuyaoStockHistoryPath, Reply::json(empty));
  server.on_get(kFuyaoFundHistoryPath, Reply::json(empty));
  const FuyaoClient client = fuyao_client_for(server);
  const struct {
    const char* code;
    const char* adjust;
    const char* path;
    const char* sent;
  } cases[] = {
      {"600519.SH", "Forward", kFuyaoStockHistoryPath, "forward"},
      {"000300.SH", "none", kFuyaoStockHistoryPath, "none"},
      {"000001.SZ", "backward", kFuyaoStockHistoryPath, "backward"},
      {"510300.SH", "", kFuyaoFundHistoryPath, "forward"},
      {"159915.SZ", "qfq", kFuyaoFundHistoryPath, "forward"},
  };
  for (const auto& c : cases) {
    const std::size_t before = server.request_count();
    const auto r = history(client, c.code, c.adjust);
    ASSERT_TRUE(r) << c.code << ": " << r.error();
    EXPECT_TRUE(r->empty());
    ASSERT_EQ(server.request_count(), before + 1) << c.code;
    const auto rec = server.requests().back();
    EXPECT_EQ(rec.path, c.path) << c.code;
    EXPECT_EQ(rec.param("adjust"), c.sent) << c.code;
    EXPECT_EQ(rec.param("thscode"), c.code) << c.code;
  }
  const std::size_t sent = server.request_count();
  EXPECT_TRUE(history(client, "600519.SH", "forward", 5'000, 5'000)->empty());
  EXPECT_TRUE(history(client, "600519.SH", "forward", 6'000, 5'000)->empty());
  EXPECT_EQ(server.request_count(), sent);
}

TEST(FuyaoHistory, ARowWithoutItsDateFailsTheWholeAnswer) {
  FakeServer server;
  server.on_get(kFuyaoStockHistoryPath, Reply::json(fuyao_fixture("history_missing_date.json")));
  server.on_get(
      kFuyaoFundHistoryPath,
      Reply::json(
          R"({"code":0,"data":{"item":[{"date_ms":-1500,"open_price":1,"high_price":1,"low_price":1,"close_price":1}]}})"));
  const FuyaoClient client = fuyao_client_for(server);
  const auto r = history(client, "600519.SH", "forward");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "解析响应 JSON 失败: missing field `date_ms` at line 3 column 142");
  const auto early = history(client, "510300.SH", "forward");
  ASSERT_TRUE(early) << early.error();
  ASSERT_EQ(early->size(), 1u);
  EXPECT_EQ(early->front().time, -1);  // truncated toward zero
}

TEST(FuyaoChartEventData, BothRequestsRunTogetherAndFailApart) {
  FakeServer server;
  Reply factors = Reply::json(fuyao_fixture("adjustment_factors_600519.json"));
  Reply denied = Reply::json(fuyao_fixture("envelope_code_2003.json"));
  factors.delay = 400ms;
  denied.delay = 400ms;
  server.on_get(kFuyaoAdjustmentFactorsPath, factors);
  server.on_get(kFuyaoIncomeStatementsPath, denied);
  const FuyaoClient client = fuyao_client_for(server);
  const auto data = run_await(fetch_fuyao_chart_event_data(client, kKey, " 600519.sh "));
  ASSERT_TRUE(data.adjustment_factors) << data.adjustment_factors.error();
  EXPECT_EQ(data.adjustment_factors->item.size(), 7u);
  EXPECT_EQ(data.adjustment_factors->item[2].dividend_per_share, 0.5);
  EXPECT_FALSE(data.adjustment_factors->item[3].dividend_per_share);
  ASSERT_FALSE(data.income_statements);
  EXPECT_EQ(data.income_statements.error(), "API Key 无权访问此接口 (code=2003): 当前套餐无权访问该接口");

  const auto reqs = server.requests();
  ASSERT_EQ(reqs.size(), 2u);
  // Both were asked before either answered.
  const auto apart = reqs[1].received_at - reqs[0].received_at;
  EXPECT_LT(apart, 300ms);
  for (const auto& r : reqs) EXPECT_EQ(r.param("thscode"), " 600519.sh ");
  const auto& income = reqs[0].path == kFuyaoIncomeStatementsPath ? reqs[0] : reqs[1];
  EXPECT_EQ(income.param("period"), "quarterly");
  EXPECT_EQ(income.param("limit"), "20");
}

TEST(FuyaoChartEventData, EveryRowOfTheAnswerIsPassedOn) {
  std::string rows;
  for (int i = 0; i < 25; ++i)
    rows += std::string(i ? "," : "") + R"({"fiscal_year":)" + std::to_string(2000 + i) + "}";
  FakeServer server;
  server.on_get(kFuyaoAdjustmentFactorsPath, Reply::status_only(500));
  server.on_get(kFuyaoIncomeStatementsPath, Reply::json(R"({"code":0,"data":{"item":[)" + rows + "]}}"));
  const FuyaoClient client = fuyao_client_for(server);
  const auto data = run_await(fetch_fuyao_chart_event_data(client, kKey, "600519.SH"));
  ASSERT_FALSE(data.adjustment_factors);
  EXPECT_EQ(data.adjustment_factors.error(), "扶摇 API 返回 HTTP 500");
  ASSERT_TRUE(data.income_statements);
  ASSERT_EQ(data.income_statements->item.size(), 25u);
  EXPECT_EQ(data.income_statements->item[24].fiscal_year, 2024);
  EXPECT_FALSE(data.income_statements->item[24].fiscal_period);
}
