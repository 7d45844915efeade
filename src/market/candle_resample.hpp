#pragma once

#include <cstdint>

#include "market/candle.hpp"
#include "market/market.hpp"

namespace quorvel {

// Merges neighbouring bars of the same bucket floor(time / bucket_secs) into one bar
// stamped with the bucket's start. bucket_secs <= 0 or an empty list: an unchanged copy.
CandleList resample_candles(const CandleList& candles, std::int64_t bucket_secs);

// The same on the market's trading sessions in its own clock (A-shares 09:30-11:30 and
// 13:00-15:00 China time, Hong Kong 09:30-12:00 and 13:00-16:00, US 09:30-16:00 New York
// time): buckets count trading time from each day's open, so a 2h A-share day is 09:30
// and 13:00, and each bar is stamped where its bucket's trading time begins. Bars of
// `end_stamped` sources (stamped at the end of their interval) count by their last second.
// Other markets trade round the clock: resample_candles.
CandleList resample_session_candles(const CandleList& candles, std::int64_t bucket_secs, Market market,
                                    bool end_stamped);

}  // namespace quorvel
