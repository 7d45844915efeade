#pragma once
// The price columns of a candle list, built once per call and shared by every request.

#include <span>

#include "indicators/bar_values.hpp"
#include "indicators/value_array.hpp"
#include "market/candle.hpp"

namespace quorvel::indicators {

struct PriceColumns {
  explicit PriceColumns(std::span<const Candle> candles);

  std::size_t size() const { return closes.size(); }

  Values closes;
  Values highs;
  Values lows;
  Values volumes;
  BarTimes shared_times;                // the bars' times, shared with the series made from them
  std::span<const std::int64_t> times;  // *shared_times
};

}  // namespace quorvel::indicators
