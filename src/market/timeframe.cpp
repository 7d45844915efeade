/*
 * Maps intraday timeframe names to the base bars to fetch and the bucket to resample them into.
 * Both public functions read one constant table, so a name is intraday exactly when it has a row.
 */
#include "market/timeframe.hpp"

namespace quorvel {

namespace {

struct PlanRow {
  std::string_view timeframe;
  IntradayPlan plan;
};

// Buckets are whole multiples of their base: 10m is 600 seconds, two 5m bars.
constexpr PlanRow kPlans[] = {
    {"1m", {"1m", std::nullopt}},   {"2m", {"1m", 120}},    {"3m", {"1m", 180}},
    {"5m", {"5m", std::nullopt}},   {"10m", {"5m", 600}},   {"15m", {"15m", std::nullopt}},
    {"30m", {"30m", std::nullopt}}, {"45m", {"15m", 2700}}, {"60m", {"60m", std::nullopt}},
    {"2h", {"60m", 7200}},          {"3h", {"60m", 10800}}, {"4h", {"60m", 14400}},
};

const PlanRow* find_plan(std::string_view timeframe) {
  for (const auto& row : kPlans)
    if (row.timeframe == timeframe) return &row;
  return nullptr;
}

}  // namespace

bool is_intraday_timeframe(std::string_view timeframe) { return find_plan(timeframe) != nullptr; }

IntradayPlan intraday_fetch_plan(std::string_view timeframe) {
  const PlanRow* row = find_plan(timeframe);
  return row ? row->plan : IntradayPlan{"5m", std::nullopt};
}

}  // namespace quorvel
