#include "indicators/indicator_json.hpp"

#include "json/json_writer.hpp"

namespace quorvel::indicators {
namespace {

std::size_t estimated_size(std::span<const IndicatorResult> results) {
  std::size_t points = 0, series = 0;
  for (const auto& r : results)
    for (const auto& s : r.series) {
      ++series;
      points += s.data.size();
    }
  return 128 + results.size() * 64 + series * 96 + points * 40;
}

}  // namespace

std::string write_indicator_results(std::span<const IndicatorResult> results) {
  json::JsonWriter w(estimated_size(results));
  w.begin_array();
  for (const IndicatorResult& r : results) {
    w.begin_object().field("id", r.id).field("kind", r.kind).field("pane", r.pane);
    w.key("series").begin_array();
    for (const IndicatorSeries& s : r.series) {
      w.begin_object().field("label", s.label).field("color", s.color).field("style", s.style);
      w.field("line_width", static_cast<std::uint64_t>(s.line_width));
      w.key("data").begin_array();
      for (const SeriesPoint& p : s.data) {
        w.begin_object().field("time", p.time).field("value", p.value);
        if (const auto c = s.point_color(p)) w.field("color", *c);
        w.end_object();
      }
      w.end_array().end_object();
    }
    w.end_array().end_object();
  }
  w.end_array();
  return std::move(w).str();
}

}  // namespace quorvel::indicators
