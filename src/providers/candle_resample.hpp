#pragma once

#include <cstdint>

#include "providers/candle.hpp"

namespace quorvel {

// Merges neighbouring bars of the same bucket floor(time / bucket_secs) into one bar
// stamped with the bucket's start. bucket_secs <= 0 or an empty list: an unchanged copy.
CandleList resample_candles(const CandleList& candles, std::int64_t bucket_secs);

}  // namespace quorvel
