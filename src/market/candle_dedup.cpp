/*
 * In-place ordering and thinning of a candle list by date_ms. Sorting first brings equal dates
 * together, so the deduplication then leaves one candle per date.
 */
#include "market/candle_dedup.hpp"

#include <algorithm>

namespace quorvel {

void dedup_candles_by_date(CandleList& candles) {
  auto last = std::unique(candles.begin(), candles.end(),
                          [](const Candle& a, const Candle& b) { return a.date_ms == b.date_ms; });
  candles.erase(last, candles.end());
}

void sort_candles_by_date(CandleList& candles) {
  // Candles of equal date keep their input order, so a later dedup keeps the earliest of them.
  std::stable_sort(candles.begin(), candles.end(),
                   [](const Candle& a, const Candle& b) { return a.date_ms < b.date_ms; });
}

}  // namespace quorvel
