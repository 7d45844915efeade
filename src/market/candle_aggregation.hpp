#pragma once

#include <cstdint>
#include <string_view>

#include "market/candle.hpp"
#include "market/china_time.hpp"

namespace quorvel {

// Weekly ("1w", ISO weeks), monthly ("1M"), quarterly ("3M"), half-yearly ("6M") and
// yearly ("12M") bars from daily bars, by China-time date. A bucket is a run of
// neighbours: open of the first, highest high, lowest low, close, volume and turnover
// summed, time and date_ms of its last daily bar. Any other timeframe: an unchanged copy.
// A date_ms outside the calendar's range is bucketed as the instant now_ms.
CandleList aggregate_daily_candles(const CandleList& candles, std::string_view timeframe,
                                   std::int64_t now_ms = unix_now_ms());

}  // namespace quorvel
