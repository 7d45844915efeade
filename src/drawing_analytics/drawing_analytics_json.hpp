#pragma once
// Compact JSON of drawing-analytics answers: camelCase keys in declaration order, absent
// parts left out, non-finite floats as null.

#include <span>

#include "drawing_analytics/drawing_analytics.hpp"
#include "json/json_writer.hpp"

namespace quorvel {

void write_volume_profile(json::JsonWriter& w, const VolumeProfile& p);
void write_avwap_points(json::JsonWriter& w, std::span<const AvwapPoint> points);
void write_drawing_analytics_result(json::JsonWriter& w, const DrawingAnalyticsResult& r);
// The answer array, one object per result.
void write_drawing_analytics_results(json::JsonWriter& w, std::span<const DrawingAnalyticsResult> results);

}  // namespace quorvel
