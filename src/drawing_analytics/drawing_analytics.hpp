#pragma once
// Statistics for the volume drawings of a chart: one result per request, in order.

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "drawing_analytics/anchored_vwap.hpp"
#include "drawing_analytics/drawing_analytics_request.hpp"
#include "drawing_analytics/volume_profile.hpp"
#include "market/candle.hpp"

namespace quorvel {

struct DrawingAnalyticsResult {
  std::string id;
  std::string kind;
  std::optional<VolumeProfile> frvp;             // "frvp" and "anchored_vp"
  std::optional<std::vector<AvwapPoint>> avwap;  // "anchored_vwap", possibly empty
};

// Candles ascending by time; kinds are compared exactly. Never fails.
std::vector<DrawingAnalyticsResult> run_drawing_analytics(std::span<const Candle> candles,
                                                          std::span<const DrawingAnalyticsRequest> requests);

}  // namespace quorvel
