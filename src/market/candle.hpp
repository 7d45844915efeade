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

// Folds a later bar of the same bucket into `bar`: higher high, lower low (a NaN never
// replaces a value), its close, volume and turnover added. Time and open stay.
inline void fold_candle(Candle& bar, const Candle& later) {
  if (later.high > bar.high) bar.high = later.high;
  if (later.low < bar.low) bar.low = later.low;
  bar.close = later.close;
  bar.volume += later.volume;
  bar.turnover += later.turnover;
}

using CandleList = std::vector<Candle>;
// The immutable, shared form held by the candle-series cache and handed to analytics.
using SharedCandles = std::shared_ptr<const CandleList>;

}  // namespace quorvel
