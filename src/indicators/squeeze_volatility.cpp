#include "indicators/squeeze_volatility.hpp"

#include <algorithm>

#include "indicators/averages.hpp"
#include "indicators/kind_series.hpp"
#include "indicators/ranges.hpp"
#include "indicators/window_stats.hpp"

namespace quorvel::indicators {
namespace {

template <std::size_t N>
void set_point_colors(IndicatorSeries& s, const std::string_view (&colors)[N]) {
  for (const auto c : colors) add_point_color(s, std::string(c));
}

template <class Next>
SeriesPoints collect_points(std::size_t reserve, Next next) {
  SeriesPoints out;
  out.reserve(reserve);
  std::size_t i = 0;
  while (auto p = next(i)) out.push_back(*p);
  return out;
}

}  // namespace

SqueezeInputs squeeze_inputs(const PriceColumns& bars, Period bb_len, Period kc_len) {
  const std::size_t len = bars.size();
  SqueezeInputs s{sma(bars.closes, bb_len),
                  rolling_stdev(bars.closes, bb_len),
                  sma(bars.closes, kc_len),
                  sma(true_range(bars), kc_len),
                  {}};
  Values src = nan_values(len);
  if (kc_len <= len) {
    const Values hh = window_highest(bars.highs, kc_len);
    const Values ll = window_lowest(bars.lows, kc_len);
    for (std::size_t i = kc_len - 1; i < len; ++i)
      if (!std::isnan(s.kc_mid[i])) src[i] = bars.closes[i] - ((hh[i] + ll[i]) / 2.0 + s.kc_mid[i]) / 2.0;
  }
  s.momentum = linreg_values(src, kc_len);
  return s;
}

std::optional<SeriesPoint> sqzmom_histogram_point_next(ValuesView momentum, std::span<const Candle> candles,
                                                       std::size_t& i) {
  for (; i < momentum.size(); ++i) {
    const double v = momentum[i];
    if (!std::isfinite(v)) continue;
    const double prev = i > 0 && std::isfinite(momentum[i - 1]) ? momentum[i - 1] : 0.0;
    const std::int32_t color = v > 0 ? (v > prev ? 0 : 1) : (v < prev ? 2 : 3);
    return SeriesPoint{candles[i++].time, round_point_value(v), color};
  }
  return std::nullopt;
}

SeriesPoints collect_sqzmom_histogram_points(ValuesView momentum, std::span<const Candle> candles) {
  return collect_points(candles.size(),
                        [&](std::size_t& i) { return sqzmom_histogram_point_next(momentum, candles, i); });
}

std::optional<SeriesPoint> squeeze_dot_point_next(const SqueezeInputs& s, double mult, std::span<const Candle> candles,
                                                  std::size_t& i) {
  for (; i < candles.size(); ++i) {
    const double basis = s.basis[i], dev = s.dev[i], kc = s.kc_mid[i], range = s.range_ma[i];
    if (!std::isfinite(basis) || !std::isfinite(dev) || !std::isfinite(kc) || !std::isfinite(range)) continue;
    const double upper_bb = basis + dev * mult, lower_bb = basis - dev * mult;
    const double upper_kc = kc + range * mult, lower_kc = kc - range * mult;
    std::int32_t color = 2;
    if (upper_bb < upper_kc && lower_bb > lower_kc) color = 0;
    else if (lower_bb < lower_kc && upper_bb > upper_kc) color = 1;
    return SeriesPoint{candles[i++].time, 0.0, color};
  }
  return std::nullopt;
}

SeriesPoints collect_squeeze_dot_points(const SqueezeInputs& s, double mult, std::span<const Candle> candles) {
  return collect_points(candles.size(), [&](std::size_t& i) { return squeeze_dot_point_next(s, mult, candles, i); });
}

VixFixInputs vix_fix_inputs(const PriceColumns& bars, Period lookback, Period bb_len) {
  const std::size_t len = bars.size();
  Values wvf = nan_values(len);
  if (lookback <= len) {
    const Values hc = window_highest(bars.closes, lookback);
    for (std::size_t i = lookback - 1; i < len; ++i)
      if (hc[i] > 0) wvf[i] = (hc[i] - bars.lows[i]) / hc[i] * 100.0;
  }
  VixFixInputs v{std::move(wvf), {}, {}};
  v.mid = sma(v.wvf, bb_len);
  v.sd = rolling_stdev(v.wvf, bb_len);
  return v;
}

std::optional<SeriesPoint> vix_fix_histogram_point_next(const VixFixInputs& v, double mult,
                                                        std::span<const Candle> candles, std::size_t& i) {
  for (; i < v.wvf.size(); ++i) {
    const double w = v.wvf[i];
    if (!std::isfinite(w)) continue;
    const double upper = std::isfinite(v.mid[i]) && std::isfinite(v.sd[i]) ? v.mid[i] + v.sd[i] * mult : kInf;
    return SeriesPoint{candles[i++].time, round_point_value(w), w >= upper ? 0 : 1};
  }
  return std::nullopt;
}

SeriesList sqzmom_kind(const KindInput& in) {
  const Period bb = std::max<Period>(int_param(in.params, "bbLen", 20), 2);
  const Period kc = std::max<Period>(int_param(in.params, "kcLen", 20), 2);
  const double mult = float_param(in.params, "mult", 1.5);
  const SqueezeInputs s = squeeze_inputs(in.cols, bb, kc);
  SeriesList out;
  IndicatorSeries hist = empty_series("SQZMOM", "#22c55e", "histogram", 2);
  set_point_colors(hist, kSqueezeHistogramColors);
  hist.data = collect_sqzmom_histogram_points(s.momentum, in.bars);
  hist.rounded = true;
  IndicatorSeries dots = empty_series("Squeeze", "#787b86", "line", 1);
  set_point_colors(dots, kSqueezeDotColors);
  dots.data = collect_squeeze_dot_points(s, mult, in.bars);
  dots.rounded = true;  // all 0
  out.push_back(std::move(hist));
  out.push_back(std::move(dots));
  return out;
}

SeriesList vix_fix_kind(const KindInput& in) {
  const Period lb = std::max<Period>(int_param(in.params, "lookback", 22), 2);
  const Period bb = std::max<Period>(int_param(in.params, "bbLen", 20), 2);
  const double mult = float_param(in.params, "mult", 2.0);
  const VixFixInputs v = vix_fix_inputs(in.cols, lb, bb);
  IndicatorSeries hist = empty_series("WVF", "#22c55e", "histogram", 2);
  set_point_colors(hist, kVixFixColors);
  hist.data =
      collect_points(in.bars.size(), [&](std::size_t& i) { return vix_fix_histogram_point_next(v, mult, in.bars, i); });
  hist.rounded = true;
  SeriesList out;
  out.push_back(std::move(hist));
  return out;
}

}  // namespace quorvel::indicators
