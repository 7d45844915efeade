#pragma once
// TickFlow's column-wise bars to candles.

#include <string_view>

#include "market/candle.hpp"
#include "providers/tickflow/tickflow_records.hpp"

namespace quorvel {

// One candle per index of the shortest of timestamp/open/high/low/close (volume and amount
// do not limit it; missing ones read 0). Bars without a finite positive close or with a
// non-finite open, high or low are skipped; A-share volumes (lots) are multiplied by 100;
// negative or non-finite volumes and amounts become 0. Sorted stably by time; of bars in
// the same second the first listed stays.
CandleList zip_kline_columns(std::string_view symbol, const KlineData& data);

}  // namespace quorvel
