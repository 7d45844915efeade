#pragma once
// Folding a poll's live quotes into the cached series of daily and longer timeframes.

#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "market/quote_snapshot.hpp"
#include "market/routed_snapshots.hpp"
#include "state/candle_series_cache.hpp"

namespace quorvel {

// Code -> the last quote of that code that a real-time source answered (exact text).
using LiveQuoteMap = std::unordered_map<std::string_view, const QuoteSnapshot*>;
// Points into `routed`, which must outlive the map.
LiveQuoteMap live_quote_map(const RoutedSnapshots& routed);

struct LiveSeriesEntry {
  SeriesKey key;
  SharedCandles candles;
};

// Every cached series that a live quote may move: adjustment not "backward", a daily or
// longer timeframe, real bars (never a demo series), and a live quote for its code.
std::vector<LiveSeriesEntry> live_series_entries(const CandleSeriesCache& cache, const LiveQuoteMap& live);

struct LiveBarUpdate {
  SeriesKey key;
  Candle candle;
  bool is_new_bar = false;
};

// Merges each entry's quote into the list that was read and stores the result, but only
// while the cache still holds that list: bars another writer put there meanwhile (older
// history, a refresh) are never undone. Answers the stored changes in entry order.
std::vector<LiveBarUpdate> store_live_merges(CandleSeriesCache& cache, std::vector<LiveSeriesEntry> entries,
                                             const LiveQuoteMap& live, std::int64_t now_ms);

// live_series_entries, then store_live_merges.
std::vector<LiveBarUpdate> merge_live_series(CandleSeriesCache& cache, const LiveQuoteMap& live, std::int64_t now_ms);

}  // namespace quorvel
