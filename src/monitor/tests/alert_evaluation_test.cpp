#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "monitor/alert_evaluation.hpp"

using namespace quorvel;

namespace {

constexpr std::int64_t kNow = 1'709'532'000'000;
const double kNaN = std::numeric_limits<double>::quiet_NaN();

AlertRecord alert(std::string id, std::string symbol, std::string condition, double threshold, std::string note = "",
                  bool enabled = true) {
  return AlertRecord{std::move(id), std::move(symbol), "名称", std::move(condition), threshold, std::move(note),
                     enabled,       std::nullopt,      100};
}

QuoteSnapshot quote(std::string code, double last, double pct = 0) {
  QuoteSnapshot q;
  q.thscode = std::move(code);
  q.last_price = last;
  q.price_change_ratio_pct = pct;
  return q;
}

}  // namespace

TEST(EvaluateAlerts, ConditionsAndTheirMessages) {
  struct Case {
    const char* condition;
    double threshold;
    double last, pct;
    const char* note;
    const char* message;  // nullptr: does not fire
  } cases[] = {
      {"price_above", 10, 10.004, 0, "", "现价 10.00 突破 ≥ 10"},
      {"price_above", 10, 10, 0, "", "现价 10.00 突破 ≥ 10"},
      {"price_below", 10, 10, 0, "", "现价 10.00 跌破 ≤ 10"},
      {"price_above", 10.5, 10.49, 0, "", nullptr},
      {"price_below", 0.1, 0.1, 0, "", "现价 0.10 跌破 ≤ 0.1"},
      {"price_below", 2.5, 2.125, 0, "", "现价 2.12 跌破 ≤ 2.5"},  // exact tie rounds to even
      {"price_above", 1.0, 1.005, 0, "", "现价 1.00 突破 ≥ 1"},    // 1.005 is just below
      {"pct_above", 3, 0, 3.456, "", "涨幅 3.46% ≥ 3%"},
      {"pct_below", -3, 0, -3.5, "", "跌幅 -3.50% ≤ -3%"},
      {"pct_below", -3, 0, -2.99, "", nullptr},
      {"price_above", 1e21, 2e21, 0, "", "现价 2000000000000000000000.00 突破 ≥ 1000000000000000000000"},
      {"price_above", 0.0000001, 1, 0, "", "现价 1.00 突破 ≥ 0.0000001"},
      // The note, trimmed, after a space, a middle dot and a space.
      {"price_above", 10, 11, 0, "  止盈 \u3000", "现价 11.00 突破 ≥ 10 · 止盈"},
      {"price_above", 10, 11, 0, " \t ", "现价 11.00 突破 ≥ 10"},
      // NaN on either side, and unknown or differently cased conditions, never fire.
      {"price_above", 10, kNaN, 0, "", nullptr},
      {"price_below", 10, kNaN, 0, "", nullptr},
      {"pct_above", 1, 0, kNaN, "", nullptr},
      {"price_above", kNaN, 11, 0, "", nullptr},
      {"Price_Above", 10, 11, 0, "", nullptr},
      {"price_cross", 10, 11, 0, "", nullptr},
  };
  for (const auto& c : cases) {
    const auto a = alert("a1", "600519.SH", c.condition, c.threshold, c.note);
    const auto r = evaluate_alerts({a}, {quote("600519.SH", c.last, c.pct)}, kNow);
    const std::string what = std::string(c.condition) + " " + std::to_string(c.threshold);
    ASSERT_EQ(r.evaluated.size(), 1u) << what;
    if (c.message == nullptr) {
      EXPECT_FALSE(r.changed) << what;
      EXPECT_TRUE(r.fired.empty() && r.triggered.empty()) << what;
      if (!std::isnan(c.threshold)) {
        EXPECT_EQ(r.evaluated[0], a) << what;  // NaN != NaN
      }
      continue;
    }
    ASSERT_TRUE(r.changed) << what;
    ASSERT_EQ(r.triggered.size(), 1u) << what;
    EXPECT_EQ(r.triggered[0].message, c.message) << what;
    AlertRecord stored = a;
    stored.enabled = false;
    stored.triggered_at = kNow;
    EXPECT_EQ(r.evaluated[0], stored) << what;
    ASSERT_EQ(r.fired.size(), 1u);
    EXPECT_EQ(r.fired[0], stored) << what;
  }
}

TEST(EvaluateAlerts, WhichAlertsAreTestedAndAgainstWhichQuote) {
  const std::vector<AlertRecord> alerts = {
      alert("off", "600519.SH", "price_above", 1, "", false),  // disabled: never tested
      alert("a", "600519.SH", "price_above", 10),
      alert("b", "600519.SH", "price_above", 10),              // same code and condition
      alert("blanks", " 000001.SZ\u3000", "price_below", 20),  // matched like the trimmed code
      alert("case", "600519.sh", "price_above", 1),            // letter case is kept
      alert("later", "300750.SZ", "price_above", 150),
      alert("none", "AAPL.US", "price_above", 1),  // no quote
  };
  const std::vector<QuoteSnapshot> quotes = {
      quote("600519.SH", 11), quote("000001.SZ", 9.5), quote("300750.SZ", 200),
      quote("300750.SZ", 140),  // the later quote of a code decides
  };
  const auto r = evaluate_alerts(alerts, quotes, kNow);
  ASSERT_EQ(r.evaluated.size(), alerts.size());
  std::vector<std::string> fired;
  for (const auto& f : r.fired) fired.push_back(f.id);
  EXPECT_EQ(fired, (std::vector<std::string>{"a", "b", "blanks"}));
  ASSERT_EQ(r.triggered.size(), 3u);
  EXPECT_EQ(r.triggered[0],
            (TriggeredAlert{"toast_a_1709532000000", "a", "600519.SH", "名称", "现价 11.00 突破 ≥ 10", kNow}));
  EXPECT_EQ(r.triggered[1].id, "toast_b_1709532000000");
  EXPECT_EQ(r.triggered[2].symbol, " 000001.SZ\u3000");  // as stored
  for (std::size_t i : {0u, 4u, 5u, 6u}) EXPECT_EQ(r.evaluated[i], alerts[i]) << i;
  EXPECT_FALSE(r.evaluated[1].enabled);

  // No quote at all: every alert copied unchanged.
  const auto empty = evaluate_alerts(alerts, {}, kNow);
  EXPECT_FALSE(empty.changed);
  EXPECT_EQ(empty.evaluated, alerts);
}

TEST(FormatPlainNumber, ShortestTextWithoutExponent) {
  struct Case {
    double v;
    const char* text;
  } cases[] = {{10, "10"},
               {10.5, "10.5"},
               {0.1, "0.1"},
               {-3, "-3"},
               {1e21, "1000000000000000000000"},
               {1e-7, "0.0000001"},
               {1234.5678, "1234.5678"},
               {0.30000000000000004, "0.30000000000000004"}};
  for (const auto& c : cases) EXPECT_EQ(format_plain_number(c.v), c.text) << c.text;
}
