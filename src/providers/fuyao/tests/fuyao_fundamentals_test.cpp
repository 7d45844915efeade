// The fundamentals assembly: its label, period and number rules as tables, and the whole
// operation against a fake Fuyao server.
#include <gtest/gtest.h>

#include "providers/fuyao/fuyao_fundamentals.hpp"
#include "providers/fuyao/tests/fuyao_test_support.hpp"
#include "testing/run_await.hpp"

using namespace quorvel;
using namespace quorvel::testing;
using Json = nlohmann::json;

namespace {

constexpr const char* kKey = "fy-test-1234567890abcdef";
constexpr const char* kValuation = "/api/a-share/valuations/snapshot";
constexpr const char* kIncome = "/api/a-share/financials/income-statements";
constexpr const char* kBalance = "/api/a-share/financials/balance-sheets";
constexpr const char* kCashflow = "/api/a-share/financials/cash-flow-statements";
constexpr const char* kIndicators = "/api/a-share/financials/indicators";

void serve_fixtures(FakeServer& s) {
  s.on_get(kValuation, Reply::json(fuyao_fixture("valuation_snapshot_600519.json")));
  s.on_get(kIncome, Reply::json(fuyao_fixture("income_statements_600519.json")));
  s.on_get(kBalance, Reply::json(fuyao_fixture("balance_sheets_600519.json")));
  s.on_get(kCashflow, Reply::json(fuyao_fixture("cash_flow_statements_600519.json")));
  s.on_get(kIndicators, Reply::json(fuyao_fixture("financial_indicators_600519.json")));
}

FundamentalOverview fetch(const FakeServer& s, std::string code = "600519.SH") {
  const FuyaoClient client = fuyao_client_for(s);
  return run_await(fetch_fuyao_fundamentals(client, kKey, std::move(code)));
}

std::optional<std::string> sent_param(const FakeServer& s, std::string_view path, const std::string& key) {
  for (const auto& r : s.requests())
    if (r.path == path) return r.param(key);
  return std::nullopt;
}

}  // namespace

TEST(FuyaoFundamentals, PeriodKeysAndLabels) {
  const struct {
    const char* row;
    std::optional<std::string> key;
    std::string label;
  } cases[] = {
      {R"({"fiscal_year":2024,"fiscal_period":"h1"})", "2024-2", "2024 h1"},
      {R"({"fiscal_year":2024,"fiscal_period":"Q3","period_end_ms":1})", "2024-3", "2024 Q3"},
      {R"({"fiscal_year":2024,"fiscal_period":"1"})", "2024-1", "2024 1"},
      {R"({"fiscal_year":2023,"fiscal_period":"FY"})", "2023-4", "2023 FY"},
      {R"({"fiscal_year":2023,"fiscal_period":""})", "2023-4", "2023 "},
      {R"({"period_end_ms":1727654400000})", "2024-3", "2024-09-30"},
      {R"({"period_end":1719705600000})", "2024-2", "2024-06-30"},
      {R"({"fiscal_year":2024.0,"fiscal_period":"Q3","period_end_ms":1711843200000})", "2024-1", "2024-03-31"},
      {R"({"period_end_ms":-1})", "1969-4", "1969-12-31"},
      {R"({"period_end_ms":"x","period_end":"2024 年三季报"})", std::nullopt, "2024 年三季报"},
      {R"({"period_end":"2024 年三季报"})", std::nullopt, "2024 年三季报"},
      {R"({"period_end_ms":9223372036854775807})", std::nullopt, "最新报告期"},
      {R"({"report_date_ms":1727654400000})", std::nullopt, "最新报告期"},
      {R"({})", std::nullopt, "最新报告期"},
      {R"(5)", std::nullopt, "最新报告期"},
  };
  for (const auto& c : cases) {
    const Json r = Json::parse(c.row);
    EXPECT_EQ(fuyao_statement_period_label(r), c.key) << c.row;
    EXPECT_EQ(fuyao_statement_date_label(r), c.label) << c.row;
  }
}

TEST(FuyaoFundamentals, AnnualisationNumbersAndPeriodEnds) {
  const struct {
    const char* row;
    double factor;
  } factors[] = {
      {R"({"fiscal_period":"Q1"})", 4.0}, {R"({"fiscal_period":"1"})", 4.0},       {R"({"fiscal_period":"q2"})", 2.0},
      {R"({"fiscal_period":"H1"})", 2.0}, {R"({"fiscal_period":"3"})", 4.0 / 3.0}, {R"({"fiscal_period":"Q4"})", 1.0},
      {R"({"fiscal_period":"H2"})", 1.0}, {R"({"fiscal_period":3})", 1.0},         {R"({})", 1.0},
  };
  for (const auto& f : factors) EXPECT_EQ(fuyao_annualization_factor(Json::parse(f.row)), f.factor) << f.row;
  EXPECT_EQ(4.0 / 3.0, 1.3333333333333333);

  const Json row = Json::parse(
      R"({"n":2,"t":"25.3","plus":"+1.5","exp":"-1e3","blank":" 1","comma":"1,234","nan":"NaN","inf":"inf","empty":"","flag":true,"huge":"1e400","tiny":"1e-400"})");
  const struct {
    std::vector<std::string_view> keys;
    std::optional<double> value;
  } numbers[] = {
      {{"n"}, 2.0},
      {{"t"}, 25.3},
      {{"plus"}, 1.5},
      {{"exp"}, -1000.0},
      {{"blank", "n"}, 2.0},
      {{"comma", "t"}, 25.3},
      {{"nan", "inf", "empty", "flag", "missing"}, std::nullopt},
      // Beyond a double: too large is not finite and passed over, too small reads as 0.
      {{"huge", "tiny"}, 0.0},
  };
  for (const auto& n : numbers) EXPECT_EQ(first_number(row, n.keys), n.value) << n.keys.front();

  const struct {
    const char* row;
    std::optional<std::int64_t> sec;
  } ends[] = {
      {R"({"period_end_ms":1727654400000})", 1727654400},
      {R"({"period_end_ms":10000000000})", 10000000000},
      {R"({"period_end_ms":10000000001})", 10000000},
      {R"({"report_date_ms":1729785600000})", 1729785600},
      {R"({"period_end":1727654400})", 1727654400},
      {R"({"period_end_ms":1.7e12,"report_date_ms":1729785600000})", std::nullopt},
      {R"({"period_end_ms":"1727654400000"})", std::nullopt},
      {R"({"period_end_ms":null,"period_end":1})", std::nullopt},
      {R"({"period_end_ms":18446744073709551615})", std::nullopt},
      {R"({"fiscal_year":2024})", std::nullopt},
  };
  for (const auto& e : ends) EXPECT_EQ(statement_period_seconds(Json::parse(e.row)), e.sec) << e.row;

  EXPECT_EQ(fuyao_indicator_label("calculate_cash_ratio"), "现金比率");
  EXPECT_EQ(fuyao_indicator_label("index_weighted_avg_roe"), "加权净资产收益率 (ROE)");
  EXPECT_EQ(fuyao_indicator_label("calculate_custom"), "calculate_custom");
  EXPECT_EQ(fuyao_indicator_label("calculate_"), "calculate_");
  EXPECT_EQ(fuyao_ability_label("cash-flow"), "现金流");
  EXPECT_EQ(fuyao_ability_label("Growth"), "Growth");
  EXPECT_EQ(fuyao_ability_label("other"), "other");
}

TEST(FuyaoFundamentals, AFundIsAnsweredWithoutARequest) {
  FakeServer server;
  serve_fixtures(server);
  const auto o = fetch(server, " 510300.sh ");
  EXPECT_EQ(o.thscode, "510300.SH");
  EXPECT_EQ(o.note, kFundNote);
  EXPECT_FALSE(o.valuation);
  EXPECT_FALSE(o.report_period);
  EXPECT_TRUE(o.income_rows.empty() && o.balance_rows.empty() && o.cashflow_rows.empty() && o.valuation_basis.empty() &&
              o.indicator_groups.empty());
  EXPECT_EQ(server.request_count(), 0u);
}

TEST(FuyaoFundamentals, FiveRequestsFillEverySection) {
  FakeServer server;
  serve_fixtures(server);
  const auto o = fetch(server, " 600519.sh ");
  EXPECT_EQ(o.thscode, "600519.SH");
  EXPECT_EQ(server.request_count(), 5u);
  EXPECT_EQ(sent_param(server, kValuation, "thscodes"), "600519.SH");
  EXPECT_EQ(sent_param(server, kBalance, "thscode"), "600519.SH");
  EXPECT_EQ(sent_param(server, kCashflow, "limit"), "20");
  // The report key comes from the first income row received.
  EXPECT_EQ(o.report_period, "2024-3");
  EXPECT_EQ(sent_param(server, kIndicators, "report"), "2024-3");

  ASSERT_TRUE(o.valuation);
  EXPECT_EQ(*o.valuation, (ValuationSnapshot{24.87, std::nullopt, 8.0, 12.405, std::nullopt}));
  EXPECT_EQ(o.income_rows.size(), 8u);  // of nine
  EXPECT_EQ(o.income_rows[0].period_label, "2024 Q3");
  EXPECT_EQ(o.income_rows[0].metrics,
            (std::vector<StatementMetric>{
                {"营业收入", 1.5e10}, {"营业利润", 3.1e9}, {"归母净利润", 2.345e9}, {"基本每股收益", std::nullopt}}));
  EXPECT_EQ(o.balance_rows[0].metrics[3], (StatementMetric{"货币资金", 5.5e10}));   // "1,234" passed over
  EXPECT_EQ(o.balance_rows[2].period_label, "1970-01-20");                          // period_end in ms
  EXPECT_EQ(o.balance_rows[2].metrics[2], (StatementMetric{"股东权益", 2.25e11}));  // "inf" passed over

  // Nine income periods; the balance row given in seconds joins 2023-12-31, and the float
  // period end of the last cash-flow row leaves it out.
  ASSERT_EQ(o.valuation_basis.size(), 9u);
  EXPECT_EQ(o.valuation_basis[5].period_end_sec, 1703980800);
  EXPECT_EQ(o.valuation_basis[5].equity, 2.25e11);
  EXPECT_EQ(o.valuation_basis[5].revenue_ann, 1476.94e8);
  const auto& q3 = o.valuation_basis.back();
  EXPECT_EQ(q3.period_end_sec, 1727654400);
  EXPECT_EQ(q3.revenue_ann, 1.5e10 * (4.0 / 3.0));
  EXPECT_EQ(q3.net_profit_ann, 2.345e9 * (4.0 / 3.0));
  EXPECT_EQ(q3.equity, 2.44e11);
  EXPECT_EQ(q3.cashflow_ann, 300e8 * (4.0 / 3.0));
  const auto& h1 = o.valuation_basis[o.valuation_basis.size() - 2];
  EXPECT_EQ(h1.revenue_ann, 834.5e8 * 2);
  EXPECT_EQ(h1.net_profit_ann, 416.96e8 * 2);
  EXPECT_EQ(h1.cashflow_ann, 180e8 * 2);
  EXPECT_EQ(h1.equity, 2.4e11);

  ASSERT_EQ(o.indicator_groups.size(), 3u);
  EXPECT_EQ(o.indicator_groups[0],
            (IndicatorGroup{"profitability",
                            "盈利能力",
                            {{"sale_gross_margin", "销售毛利率", "91.53"},
                             {"calculate_index_weighted_avg_roe", "加权净资产收益率 (ROE)", "26.57"},
                             {"calculate_custom_margin", "calculate_custom_margin", "0"}}}));
  EXPECT_EQ(o.indicator_groups[1].items[0].value, "15");
  EXPECT_EQ(o.indicator_groups[1].items[1].value, "5.0");
  EXPECT_EQ(o.indicator_groups[2],
            (IndicatorGroup{"other", "other", {{"cash_operating_index", "现金营运指数", "1.02"}}}));
  EXPECT_FALSE(o.note);
}

TEST(FuyaoFundamentals, TheNoteTellsWhyNothingIsShown) {
  {
    FakeServer server;
    serve_fixtures(server);
    server.on_get(kValuation, Reply::status_only(503));
    server.on_get(kIncome, Reply::json(fuyao_fixture("envelope_code_2003.json")));
    server.on_get(kIndicators, Reply::json(fuyao_fixture("envelope_code_2001.json")));
    const auto o = fetch(server);
    EXPECT_EQ(o.note,
              "估值: 扶摇 API 返回 HTTP 503；利润表: API Key 无权访问此接口 (code=2003): 当前套餐无权访问该接口；"
              "财务指标: API Key 无效或缺失 (code=2001): 未知业务错误");
    EXPECT_FALSE(o.report_period);
    EXPECT_EQ(sent_param(server, kIndicators, "report"), "2024-4");
    // Balance and cash-flow rows do not count as something shown.
    EXPECT_EQ(o.balance_rows.size(), 3u);
    EXPECT_EQ(o.cashflow_rows.size(), 3u);
    EXPECT_FALSE(o.valuation_basis.empty());
  }
  {
    FakeServer server;
    serve_fixtures(server);
    server.on_get(kBalance, Reply::status_only(500));
    server.on_get(kCashflow, Reply::json(R"({"code":0,"data":null})"));
    const auto o = fetch(server);
    EXPECT_FALSE(o.note);
    EXPECT_TRUE(o.balance_rows.empty() && o.cashflow_rows.empty());
  }
  {
    // A first valuation item without the five keys is shown as five nulls: no note.
    FakeServer server;
    server.on_get(kValuation, Reply::json(R"({"code":0,"data":{"item":[{"thscode":"600519.SH"}]}})"));
    server.on_get(kIncome, Reply::status_only(500));
    server.on_get(kIndicators, Reply::status_only(500));
    const auto o = fetch(server);
    EXPECT_EQ(o.valuation, ValuationSnapshot{});
    EXPECT_FALSE(o.note);
  }
  {
    // An empty valuation list is no valuation.
    FakeServer server;
    server.on_get(kValuation, Reply::json(R"({"code":0,"data":{"item":[]}})"));
    server.on_get(kIncome,
                  Reply::json(R"({"code":0,"data":{"item":[{"operating_profit":5,"period_end_ms":1727654400000}]}})"));
    server.on_get(kIndicators, Reply::status_only(404));
    const auto o = fetch(server);
    EXPECT_FALSE(o.valuation);
    EXPECT_FALSE(o.note);  // an income row is shown
    ASSERT_EQ(o.valuation_basis.size(), 1u);
    EXPECT_EQ(o.valuation_basis[0].net_profit_ann, 5.0);         // operating profit as the last fallback
    EXPECT_EQ(o.income_rows[0].metrics[2].value, std::nullopt);  // but not as 归母净利润
    EXPECT_EQ(o.income_rows[0].metrics[1].value, 5.0);
  }
}
