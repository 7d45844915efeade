/*
 * Sends each request to the profile or average its kind names and returns the results in request
 * order; an unknown kind yields a result with only id and kind.
 */
#include "drawing_analytics/drawing_analytics.hpp"

#include <algorithm>

namespace quorvel {
namespace {

DrawingAnalyticsResult run_one(std::span<const Candle> candles, const DrawingAnalyticsRequest& r) {
  DrawingAnalyticsResult out{r.id, r.kind, std::nullopt, std::nullopt};
  if (r.kind == "frvp") {
    // Without an end the range shrinks to the single time t1.
    out.frvp = compute_volume_profile(candles, r.t1, r.t2.value_or(r.t1), profile_rows(r.num_bins));
  } else if (r.kind == "anchored_vp") {
    const std::int64_t end = r.t2 ? *r.t2 : (candles.empty() ? 0 : candles.back().time);
    // An anchor later than the last candle would turn the range round, so the end is never before
    // t1.
    out.frvp = compute_volume_profile(candles, r.t1, std::max(r.t1, end), profile_rows(r.num_bins));
  } else if (r.kind == "anchored_vwap") {
    out.avwap = compute_anchored_vwap(candles, r.t1);
  }
  return out;
}

}  // namespace

std::vector<DrawingAnalyticsResult> run_drawing_analytics(std::span<const Candle> candles,
                                                          std::span<const DrawingAnalyticsRequest> requests) {
  std::vector<DrawingAnalyticsResult> out;
  out.reserve(requests.size());
  for (const auto& r : requests) out.push_back(run_one(candles, r));
  return out;
}

}  // namespace quorvel
