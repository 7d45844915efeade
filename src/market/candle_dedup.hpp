#pragma once

#include "market/candle.hpp"

namespace quorvel {

// Removes every candle whose date_ms equals that of the candle kept just before it
// (only neighbours merge; the first of each run stays). Order is kept.
void dedup_candles_by_date(CandleList& candles);

// Stable sort by date_ms alone.
void sort_candles_by_date(CandleList& candles);

}  // namespace quorvel
