#pragma once
// Building bars and running one kind, for the kind tests.

#include <cmath>
#include <string>
#include <vector>

#include "indicators/indicator_engine.hpp"
#include "indicators/series.hpp"
#include "indicators/tests/fixture_bars.hpp"

namespace quorvel::indicators::testing {

inline constexpr const char* kUp = "#089981";
inline constexpr const char* kDown = "#f23645";

inline const CandleList& fixture() {
  static const CandleList bars = load_fixture_bars(std::string(QUORVEL_FIXTURE_DIR) + "/daily_bars.csv");
  return bars;
}

// Bars at times 1000, 1060, ... with the given closes; open = close, high = close + 1,
// low = close - 1, volume 100.
inline CandleList bars_from_closes(const std::vector<double>& closes) {
  CandleList out;
  for (std::size_t i = 0; i < closes.size(); ++i) {
    Candle c;
    c.time = 1000 + static_cast<std::int64_t>(i) * 60;
    c.date_ms = c.time * 1000;
    c.open = c.close = closes[i];
    c.high = closes[i] + 1;
    c.low = closes[i] - 1;
    c.volume = 100;
    out.push_back(c);
  }
  return out;
}

inline CandleList flat_bars(std::size_t n, double price) {
  CandleList out = bars_from_closes(std::vector<double>(n, price));
  for (auto& c : out) c.high = c.low = price;
  return out;
}

// The series of one kind, each holding its points one by one.
inline SeriesList run_kind(const std::string& kind, const CandleList& bars, IndicatorParams params = {}) {
  const IndicatorRequest r{"id", kind, "main", std::move(params)};
  const PriceColumns cols(bars);
  SeriesList out = compute_indicator(bars, cols, r, kUp, kDown);
  for (IndicatorSeries& s : out) hold_as_points(s);
  return out;
}

// Bar index of each point of a series (times are unique in the test bars).
inline std::vector<std::size_t> point_bars(const IndicatorSeries& s, const CandleList& bars) {
  std::vector<std::size_t> out;
  std::size_t j = 0;
  for (const auto& p : s.data) {
    while (j < bars.size() && bars[j].time != p.time) ++j;
    out.push_back(j);
  }
  return out;
}

inline std::vector<double> values(const IndicatorSeries& s) {
  std::vector<double> v;
  for (const auto& p : s.data) v.push_back(p.value);
  return v;
}

}  // namespace quorvel::indicators::testing
