#pragma once
// Folding the latest live quote into the last bar of a daily-type series.

#include <cstdint>
#include <optional>
#include <string_view>

#include "market/candle.hpp"
#include "market/china_time.hpp"
#include "market/quote_snapshot.hpp"

namespace quorvel {

struct LiveBarMerge {
  CandleList candles;  // the whole new list
  Candle bar;          // the changed or appended last bar
  bool is_new_bar = false;
};

// Nothing when there is nothing to change. The quote's instant is its timestamp when it
// is in milliseconds (above 1e12), else now_ms. Same period of the timeframe as the last
// bar (by China date): the last bar is updated; a later period: a bar is appended.
std::optional<LiveBarMerge> merge_live_bar(const CandleList& candles, const QuoteSnapshot& quote,
                                           std::string_view timeframe, std::int64_t now_ms = unix_now_ms());

struct LiveMergedSeries {
  CandleList candles;
  bool live_merged = false;
};

// Never merges for adjust "backward", without a quote or into an empty list. When the
// merge changes nothing, the series still counts as live when it already covers the
// quote's day.
LiveMergedSeries merge_live_snapshot(CandleList candles, const std::optional<QuoteSnapshot>& quote,
                                     std::string_view timeframe, std::string_view adjust,
                                     std::int64_t now_ms = unix_now_ms());

}  // namespace quorvel
