#pragma once
// Timeframe identifiers (case-sensitive: "1m" is a minute, "1M" a month).

#include <cstdint>
#include <optional>
#include <string_view>

namespace quorvel {

// True exactly for "1m" "2m" "3m" "5m" "10m" "15m" "30m" "45m" "60m" "2h" "3h" "4h".
bool is_intraday_timeframe(std::string_view timeframe);

// How an intraday timeframe is fetched from the minute sources.
struct IntradayPlan {
  std::string_view base_timeframe;          // "1m", "5m", "15m", "30m" or "60m"
  std::optional<std::int64_t> bucket_secs;  // resample the fetched bars into these buckets

  bool operator==(const IntradayPlan&) const = default;
};

// Any text that is not an intraday timeframe gives base "5m" without a bucket.
IntradayPlan intraday_fetch_plan(std::string_view timeframe);

}  // namespace quorvel
