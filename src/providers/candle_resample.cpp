/*
 * Builds coarser bars in one pass over the input, opening a bar whenever the bucket number changes
 * and folding later candles into it.
 */
#include "providers/candle_resample.hpp"

#include "providers/china_time.hpp"

namespace quorvel {

CandleList resample_candles(const CandleList& candles, std::int64_t bucket_secs) {
  if (candles.empty() || bucket_secs <= 0) return candles;
  CandleList out;
  std::int64_t prev_index = 0;
  for (const Candle& c : candles) {
    // Flooring keeps times before 1970 in the right bucket: -1 with 60-second buckets gives -1,
    // not 0.
    const std::int64_t index = floor_div(c.time, bucket_secs);
    if (out.empty() || index != prev_index) {
      Candle bar = c;
      bar.time = index * bucket_secs;
      bar.date_ms = bar.time * 1000;
      out.push_back(bar);
      prev_index = index;
      continue;
    }
    fold_candle(out.back(), c);
  }
  return out;
}

}  // namespace quorvel
