#pragma once
// The company-fundamentals overview of one A-share instrument, as the data window shows it.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quorvel {

// Current valuation multiples.
struct ValuationSnapshot {
  std::optional<double> pe_ttm;
  std::optional<double> pe_mrq;
  std::optional<double> pb_mrq;
  std::optional<double> ps_ttm;
  std::optional<double> pcf_ttm;

  bool operator==(const ValuationSnapshot&) const = default;
};

struct IndicatorItem {
  std::string id;     // the indicator key
  std::string label;  // its display label
  std::string value;  // its value as display text

  bool operator==(const IndicatorItem&) const = default;
};

// Financial indicators of one ability ("profitability", ...); never empty.
struct IndicatorGroup {
  std::string ability;
  std::string label;
  std::vector<IndicatorItem> items;

  bool operator==(const IndicatorGroup&) const = default;
};

struct StatementMetric {
  std::string label;
  std::optional<double> value;

  bool operator==(const StatementMetric&) const = default;
};

// One statement period: its label and exactly four metrics.
struct StatementRow {
  std::string period_label;
  std::vector<StatementMetric> metrics;

  bool operator==(const StatementRow&) const = default;
};

// Per period end, the figures the valuation band divides by (flows annualised).
struct ValuationBasisPoint {
  std::int64_t period_end_sec = 0;
  std::optional<double> net_profit_ann;
  std::optional<double> equity;
  std::optional<double> revenue_ann;
  std::optional<double> cashflow_ann;

  bool operator==(const ValuationBasisPoint&) const = default;
};

struct FundamentalOverview {
  std::string thscode;
  std::optional<std::string> report_period;  // "2024-4"
  std::optional<ValuationSnapshot> valuation;
  std::vector<IndicatorGroup> indicator_groups;
  std::vector<StatementRow> income_rows;
  std::vector<StatementRow> balance_rows;
  std::vector<StatementRow> cashflow_rows;
  std::vector<ValuationBasisPoint> valuation_basis;  // ascending by period end
  std::optional<std::string> note;

  bool operator==(const FundamentalOverview&) const = default;
};

}  // namespace quorvel
