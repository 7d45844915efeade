#include "monitor/live_bar_step.hpp"

#include "market/live_bar_merge.hpp"
#include "market/series_origin.hpp"
#include "market/timeframe.hpp"

namespace quorvel {

LiveQuoteMap live_quote_map(const RoutedSnapshots& routed) {
  LiveQuoteMap live;
  live.reserve(routed.live_codes.size());
  for (const auto& q : routed.quotes)
    if (routed.live_codes.count(q.thscode)) live.insert_or_assign(std::string_view(q.thscode), &q);
  return live;
}

std::vector<LiveSeriesEntry> live_series_entries(const CandleSeriesCache& cache, const LiveQuoteMap& live) {
  std::vector<LiveSeriesEntry> out;
  if (live.empty()) return out;
  cache.for_each([&](const SeriesKey& key, const SharedCandles& candles) {
    if (key.adjust == "backward" || is_intraday_timeframe(key.timeframe)) return;
    if (!candles || is_demo_series(candles) || !live.count(key.thscode)) return;
    out.push_back({key, candles});
  });
  return out;
}

std::vector<LiveBarUpdate> store_live_merges(CandleSeriesCache& cache, std::vector<LiveSeriesEntry> entries,
                                             const LiveQuoteMap& live, std::int64_t now_ms) {
  std::vector<LiveBarUpdate> updates;
  for (auto& entry : entries) {
    const auto it = live.find(entry.key.thscode);
    if (it == live.end()) continue;
    const QuoteSnapshot& quote = *it->second;
    auto merged = merge_live_bar(*entry.candles, quote, entry.key.timeframe, now_ms);
    if (!merged) continue;
    auto replacement = share_candles_like(entry.candles, std::move(merged->candles));
    if (!cache.replace_if_unchanged(entry.key, entry.candles, std::move(replacement))) continue;
    updates.push_back({std::move(entry.key), merged->bar, merged->is_new_bar});
  }
  return updates;
}

std::vector<LiveBarUpdate> merge_live_series(CandleSeriesCache& cache, const LiveQuoteMap& live, std::int64_t now_ms) {
  return store_live_merges(cache, live_series_entries(cache, live), live, now_ms);
}

}  // namespace quorvel
