/*
 * Turns dividend and income rows into chart markers with ready-made Chinese texts, and writes
 * markers out as JSON. Times arrive in milliseconds and leave in whole seconds.
 */
#include "commands/chart_events.hpp"

#include <algorithm>
#include <cstdio>

#include "json/json_writer.hpp"

namespace quorvel {

namespace {

// Fixed notation, the exact value rounded to nearest with ties to even.
std::string fixed(double v, int decimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  return buf;
}

}  // namespace

std::vector<ChartEvent> build_chart_events(const FuyaoChartEventData& data) {
  std::vector<ChartEvent> events;
  if (data.adjustment_factors) {
    for (const RawCorporateAction& a : data.adjustment_factors->item) {
      if (!a.ex_date_ms) continue;
      const double d = a.dividend_per_share.value_or(0);
      const double b = a.per_share_bonus.value_or(0);
      // Written as a negated comparison so that NaN is rejected along with zero and negative
      // amounts. A row with only a bonus passes and shows a dividend of 0.00.
      if (!(d > 0) && !(b > 0)) continue;
      events.push_back({"D", "分红 " + fixed(d, 2) + "元",
                        "每股派息 " + fixed(d, 3) + " 元，送转 " + fixed(b, 3) + " 股", *a.ex_date_ms / 1000});
    }
  }
  if (data.income_statements) {
    for (const RawIncomeStatement& s : data.income_statements->item) {
      if (!s.report_date_ms && !s.period_end_ms) continue;
      // The report date wins, and the period end stands in when it is absent. A row with neither
      // was skipped above, as it has no place on the time axis.
      const std::int64_t ms = s.report_date_ms ? *s.report_date_ms : *s.period_end_ms;
      std::string detail;
      // Puts the separator only between parts that exist, so a missing figure leaves no stray dot.
      const auto part = [&detail](const std::string& text) {
        if (!detail.empty()) detail += " · ";
        detail += text;
      };
      // Amounts are shown in units of 100 million: 1,234,000,000 becomes 12.34亿.
      if (s.operating_income) part("营收 " + fixed(*s.operating_income / 100000000, 2) + "亿");
      if (s.net_profit) part("净利润 " + fixed(*s.net_profit / 100000000, 2) + "亿");
      if (s.basic_eps) part("EPS " + fixed(*s.basic_eps, 2));
      events.push_back({"E", std::to_string(s.fiscal_year.value_or(0)) + " " + s.fiscal_period.value_or("Q"),
                        std::move(detail), ms / 1000});
    }
  }
  // Stability keeps a dividend ahead of an earnings marker that falls on the same second.
  std::stable_sort(events.begin(), events.end(),
                   [](const ChartEvent& a, const ChartEvent& b) { return a.time < b.time; });
  return events;
}

std::string serialize_chart_events(const std::vector<ChartEvent>& events) {
  json::JsonWriter w;
  w.begin_array();
  for (const ChartEvent& e : events) {
    w.begin_object();
    w.field("time", e.time).field("kind", e.kind).field("title", e.title).field("detail", e.detail);
    w.end_object();
  }
  w.end_array();
  return std::move(w).str();
}

}  // namespace quorvel
