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

}  // namespace

SqueezeInputs squeeze_inputs(const PriceColumns& bars, Period bb_len, Period kc_len) {
  const std::size_t len = bars.size();
  SqueezeInputs s{sma(bars.closes, bb_len), rolling_stdev(bars.closes, bb_len), {}, sma(true_range(bars), kc_len), {}};
  s.kc_mid = kc_len == bb_len ? s.basis : sma(bars.closes, kc_len);  // the same average: the same values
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

BarValues sqzmom_histogram_bars(Values momentum, const BarTimes& times) {
  const double* const m = momentum.data();
  return coloured_bar_values(times, std::move(momentum), [m](std::size_t i) {
    const double v = m[i];
    const double prev = i > 0 && std::isfinite(m[i - 1]) ? m[i - 1] : 0.0;
    return v > 0 ? (v > prev ? 0 : 1) : (v < prev ? 2 : 3);
  });
}

BarValues squeeze_dot_bars(const SqueezeInputs& s, double mult, const BarTimes& times) {
  const std::size_t n = std::min({times->size(), s.basis.size(), s.dev.size(), s.kc_mid.size(), s.range_ma.size()});
  BarValues out{times, Values(n), ScratchVector<std::uint8_t>(n)};
  for (std::size_t i = 0; i < n; ++i) {
    const double basis = s.basis[i], dev = s.dev[i], kc = s.kc_mid[i], range = s.range_ma[i];
    const double upper_bb = basis + dev * mult, lower_bb = basis - dev * mult;
    const double upper_kc = kc + range * mult, lower_kc = kc - range * mult;
    std::uint8_t color = 2;
    if (upper_bb < upper_kc && lower_bb > lower_kc) color = 0;
    else if (lower_bb < lower_kc && upper_bb > upper_kc) color = 1;
    out.colors[i] = color;
    const bool point = std::isfinite(basis) && std::isfinite(dev) && std::isfinite(kc) && std::isfinite(range);
    out.values[i] = point ? 0.0 : kNaN;
  }
  return out;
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

BarValues vix_fix_histogram_bars(VixFixInputs v, double mult, const BarTimes& times) {
  const double *const wvf = v.wvf.data(), *const mid = v.mid.data(), *const sd = v.sd.data();
  return coloured_bar_values(times, std::move(v.wvf), [wvf, mid, sd, mult](std::size_t i) {
    const double upper = std::isfinite(mid[i]) && std::isfinite(sd[i]) ? mid[i] + sd[i] * mult : kInf;
    return wvf[i] >= upper ? 0 : 1;
  });
}

SeriesList sqzmom_kind(const KindInput& in) {
  const Period bb = std::max<Period>(int_param(in.params, "bbLen", 20), 2);
  const Period kc = std::max<Period>(int_param(in.params, "kcLen", 20), 2);
  const double mult = float_param(in.params, "mult", 1.5);
  SqueezeInputs s = squeeze_inputs(in.cols, bb, kc);
  SeriesList out;
  IndicatorSeries hist = empty_series("SQZMOM", "#22c55e", "histogram", 2);
  set_point_colors(hist, kSqueezeHistogramColors);
  IndicatorSeries dots = empty_series("Squeeze", "#787b86", "line", 1);
  set_point_colors(dots, kSqueezeDotColors);
  dots.at_bars = squeeze_dot_bars(s, mult, in.cols.shared_times);
  hist.at_bars = sqzmom_histogram_bars(std::move(s.momentum), in.cols.shared_times);
  out.push_back(std::move(hist));
  out.push_back(std::move(dots));
  return out;
}

SeriesList vix_fix_kind(const KindInput& in) {
  const Period lb = std::max<Period>(int_param(in.params, "lookback", 22), 2);
  const Period bb = std::max<Period>(int_param(in.params, "bbLen", 20), 2);
  const double mult = float_param(in.params, "mult", 2.0);
  IndicatorSeries hist = empty_series("WVF", "#22c55e", "histogram", 2);
  set_point_colors(hist, kVixFixColors);
  hist.at_bars = vix_fix_histogram_bars(vix_fix_inputs(in.cols, lb, bb), mult, in.cols.shared_times);
  SeriesList out;
  out.push_back(std::move(hist));
  return out;
}

}  // namespace quorvel::indicators
