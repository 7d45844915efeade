#include "drawing_analytics/drawing_analytics_json.hpp"

#include <cstring>
#include <string_view>

#include "json/number_text.hpp"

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
  // The points are put together in a small buffer that stays in the cache and handed to
  // the writer a batch at a time. A batch is the text of several array elements with
  // their commas, so the writer's own comma before it is the one between two batches.
  constexpr std::size_t kBatch = 16 * 1024;
  constexpr std::size_t kPointBound = 40 + 4 * json::kMaxNumberChars;
  char buf[kBatch + kPointBound];
  const auto put = [](char* p, std::string_view text) {
    std::memcpy(p, text.data(), text.size());
    return p + text.size();
  };
  w.reserve_more(points.size() * 72);  // a typical point; a longer answer grows the text
  w.begin_array();
  char* p = buf;
  for (const auto& pt : points) {
    p = put(p, R"(,{"time":)");
    p = json::put_int(p, pt.time);
    p = put(p, R"(,"vwap":)");
    p = json::put_double(p, pt.vwap);
    p = put(p, R"(,"upper":)");
    p = json::put_double(p, pt.upper);
    p = put(p, R"(,"lower":)");
    p = json::put_double(p, pt.lower);
    *p++ = '}';
    if (static_cast<std::size_t>(p - buf) >= kBatch) {
      w.raw(std::string_view(buf + 1, static_cast<std::size_t>(p - buf - 1)));
      p = buf;
    }
  }
  if (p != buf) w.raw(std::string_view(buf + 1, static_cast<std::size_t>(p - buf - 1)));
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

void write_drawing_analytics_results(json::JsonWriter& w, std::span<const DrawingAnalyticsResult> results) {
  w.begin_array();
  for (const auto& r : results) write_drawing_analytics_result(w, r);
  w.end_array();
}

}  // namespace quorvel
