#include "drawing_analytics/drawing_analytics_json.hpp"

namespace quorvel {

void write_volume_profile(json::JsonWriter& w, const VolumeProfile& p) {
  w.begin_object().key("bins").begin_array();
  for (const auto& b : p.bins) {
    w.begin_object()
        .field("priceLow", b.price_low)
        .field("priceHigh", b.price_high)
        .field("priceMid", b.price_mid)
        .field("upVolume", b.up_volume)
        .field("downVolume", b.down_volume)
        .field("totalVolume", b.total_volume)
        .end_object();
  }
  w.end_array()
      .field("pocPrice", p.poc_price)
      .field("pocVolume", p.poc_volume)
      .field("vahPrice", p.vah_price)
      .field("valPrice", p.val_price)
      .field("totalVolume", p.total_volume)
      .field("minPrice", p.min_price)
      .field("maxPrice", p.max_price)
      .end_object();
}

void write_avwap_points(json::JsonWriter& w, std::span<const AvwapPoint> points) {
  w.begin_array();
  for (const auto& p : points) {
    w.begin_object()
        .field("time", p.time)
        .field("vwap", p.vwap)
        .field("upper", p.upper)
        .field("lower", p.lower)
        .end_object();
  }
  w.end_array();
}

void write_drawing_analytics_result(json::JsonWriter& w, const DrawingAnalyticsResult& r) {
  w.begin_object().field("id", r.id).field("kind", r.kind);
  if (r.frvp) {
    w.key("frvp");
    write_volume_profile(w, *r.frvp);
  }
  if (r.avwap) {
    w.key("avwap");
    write_avwap_points(w, *r.avwap);
  }
  w.end_object();
}

void write_drawing_analytics_results(json::JsonWriter& w,
                                     std::span<const DrawingAnalyticsResult> results) {
  w.begin_array();
  for (const auto& r : results) write_drawing_analytics_result(w, r);
  w.end_array();
}

}  // namespace quorvel
