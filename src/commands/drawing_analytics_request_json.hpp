#pragma once
// Reading one element of "requests" of compute_drawing_analytics: an object keyed by
// id, kind, t1, t2, numBins, or an array of those five values.

#include "drawing_analytics/drawing_analytics_request.hpp"
#include "json/json_decode.hpp"

namespace quorvel {

DrawingAnalyticsRequest decode_drawing_analytics_request(const decode::Json& v);

}  // namespace quorvel
