#pragma once
// One price bar. Lists of candles are kept ascending by date_ms.

#include <cstdint>
#include <memory>
#include <vector>

namespace quorvel {

struct Candle {
  std::int64_t time = 0;     // Unix seconds
  std::int64_t date_ms = 0;  // Unix milliseconds of the bar's date
  double open = 0;
  double high = 0;
  double low = 0;
  double close = 0;
  double volume = 0;
  double turnover = 0;

  bool operator==(const Candle&) const = default;
};

using CandleList = std::vector<Candle>;
// The immutable, shared form held by the candle-series cache and handed to analytics.
using SharedCandles = std::shared_ptr<const CandleList>;

}  // namespace quorvel
