#include "market/candle_aggregation.hpp"

#include "market/calendar_period.hpp"

namespace quorvel {

CandleList aggregate_daily_candles(const CandleList& candles, std::string_view timeframe, std::int64_t now_ms) {
  const auto period = aggregated_period(timeframe);
  if (!period || candles.empty()) return candles;
  const auto key_of = [&](const Candle& c) {
    auto day = china_day_of_ms(c.date_ms);
    if (!day) day = china_day_of_ms(now_ms);
    return period_key(*period, day.value_or(date::sys_days{}));
  };
  CandleList out;
  std::int64_t prev_key = 0;
  for (const Candle& c : candles) {
    const std::int64_t key = key_of(c);
    if (out.empty() || key != prev_key) {
      out.push_back(c);
      prev_key = key;
      continue;
    }
    fold_candle(out.back(), c);
    out.back().time = c.time;
    out.back().date_ms = c.date_ms;
  }
  return out;
}

}  // namespace quorvel
