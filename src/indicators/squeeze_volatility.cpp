#include "indicators/squeeze_volatility.hpp"

#include <algorithm>

#include "indicators/averages.hpp"
#include "indicators/kind_series.hpp"
#include "indicators/ranges.hpp"
#include "indicators/simd.hpp"
#include "indicators/window_stats.hpp"

namespace quorvel::indicators {
namespace {

// The momentum source close - ((hh + ll) / 2 + mid) / 2 from bar `first` on, NaN where the
// average mid is.
template <class V>
[[gnu::always_inline]] inline void momentum_source_body(const double* c, const double* hh, const double* ll,
                                                        const double* mid, std::size_t first, std::size_t len,
                                                        double* out) {
  simd::map_lanes<V>(first, len, out, [&](auto zero, std::size_t i) {
    const auto m = simd::load(mid + i, zero);
    const auto src = simd::load(c + i, zero) - ((simd::load(hh + i, zero) + simd::load(ll + i, zero)) / 2.0 + m) / 2.0;
    return m != m ? simd::splat(kNaN, zero) : src;
  });
}

QUORVEL_KERNEL_VERSIONS(momentum_source,
                        (const double* c, const double* hh, const double* ll, const double* mid, std::size_t first,
                         std::size_t len, double* out),
                        (c, hh, ll, mid, first, len, out))

// (hc - low) / hc * 100 from bar `first` on where the highest close hc is above 0, else NaN.
template <class V>
[[gnu::always_inline]] inline void williams_vix_fix_body(const double* hc, const double* lows, std::size_t first,
                                                         std::size_t len, double* out) {
  simd::map_lanes<V>(first, len, out, [&](auto zero, std::size_t i) {
    const auto h = simd::load(hc + i, zero);
    const auto wvf = (h - simd::load(lows + i, zero)) / h * 100.0;
    return h > 0.0 ? wvf : simd::splat(kNaN, zero);
  });
}

QUORVEL_KERNEL_VERSIONS(williams_vix_fix,
                        (const double* hc, const double* lows, std::size_t first, std::size_t len, double* out),
                        (hc, lows, first, len, out))

template <std::size_t N>
void set_point_colors(IndicatorSeries& s, const std::string_view (&colors)[N]) {
  for (const auto c : colors) add_point_color(s, std::string(c));
}

}  // namespace

SqueezeInputs squeeze_inputs(const PriceColumns& bars, Period bb_len, Period kc_len) {
  const std::size_t len = bars.size();
  MeanAndDeviation bb = sma_and_stdev(bars.closes, bb_len);
  SqueezeInputs s{std::move(bb.mean), std::move(bb.deviation), {}, sma(true_range(bars), kc_len), {}};
  s.kc_mid = kc_len == bb_len ? s.basis : sma(bars.closes, kc_len);  // the same average: the same values
  Values src = kc_len <= len ? nan_lead(len, kc_len - 1) : nan_values(len);
  if (kc_len <= len) {
    const Values hh = window_highest(bars.highs, kc_len);
    const Values ll = window_lowest(bars.lows, kc_len);
    momentum_source(bars.closes.data(), hh.data(), ll.data(), s.kc_mid.data(), kc_len - 1, len, src.data());
  }
  s.momentum = linreg_values(src, kc_len);
  return s;
}

SeriesPoints collect_sqzmom_histogram_points(ValuesView momentum, std::span<const std::int64_t> times) {
  return coloured_points(times, momentum, [momentum](std::size_t i) {
    const double v = momentum[i];
    const double prev = i > 0 && std::isfinite(momentum[i - 1]) ? momentum[i - 1] : 0.0;
    return v > 0 ? (v > prev ? 0 : 1) : (v < prev ? 2 : 3);
  });
}

SeriesPoints collect_squeeze_dot_points(const SqueezeInputs& s, double mult, std::span<const std::int64_t> times) {
  const std::size_t n = std::min({times.size(), s.basis.size(), s.dev.size(), s.kc_mid.size(), s.range_ma.size()});
  SeriesPoints out(n);  // left unset, then filled
  SeriesPoint* p = out.data();
  for (std::size_t i = 0; i < n; ++i) {
    const double basis = s.basis[i], dev = s.dev[i], kc = s.kc_mid[i], range = s.range_ma[i];
    const double upper_bb = basis + dev * mult, lower_bb = basis - dev * mult;
    const double upper_kc = kc + range * mult, lower_kc = kc - range * mult;
    std::int32_t color = 2;
    if (upper_bb < upper_kc && lower_bb > lower_kc) color = 0;
    else if (lower_bb < lower_kc && upper_bb > upper_kc) color = 1;
    *p = SeriesPoint{times[i], 0.0, color};
    p += std::isfinite(basis) && std::isfinite(dev) && std::isfinite(kc) && std::isfinite(range);
  }
  out.resize(static_cast<std::size_t>(p - out.data()));
  return out;
}

VixFixInputs vix_fix_inputs(const PriceColumns& bars, Period lookback, Period bb_len) {
  const std::size_t len = bars.size();
  Values wvf = lookback <= len ? nan_lead(len, lookback - 1) : nan_values(len);
  if (lookback <= len) {
    const Values hc = window_highest(bars.closes, lookback);
    williams_vix_fix(hc.data(), bars.lows.data(), lookback - 1, len, wvf.data());
  }
  VixFixInputs v{std::move(wvf), {}, {}};
  MeanAndDeviation bb = sma_and_stdev(v.wvf, bb_len);
  v.mid = std::move(bb.mean);
  v.sd = std::move(bb.deviation);
  return v;
}

SeriesPoints collect_vix_fix_histogram_points(const VixFixInputs& v, double mult, std::span<const std::int64_t> times) {
  return coloured_points(times, v.wvf, [&v, mult](std::size_t i) {
    const double upper = std::isfinite(v.mid[i]) && std::isfinite(v.sd[i]) ? v.mid[i] + v.sd[i] * mult : kInf;
    return v.wvf[i] >= upper ? 0 : 1;
  });
}

SeriesList sqzmom_kind(const KindInput& in) {
  const Period bb = std::max<Period>(int_param(in.params, "bbLen", 20), 2);
  const Period kc = std::max<Period>(int_param(in.params, "kcLen", 20), 2);
  const double mult = float_param(in.params, "mult", 1.5);
  const SqueezeInputs s = squeeze_inputs(in.cols, bb, kc);
  SeriesList out;
  IndicatorSeries hist = empty_series("SQZMOM", "#22c55e", "histogram", 2);
  set_point_colors(hist, kSqueezeHistogramColors);
  hist.data = collect_sqzmom_histogram_points(s.momentum, in.cols.times);
  hist.rounded = true;
  IndicatorSeries dots = empty_series("Squeeze", "#787b86", "line", 1);
  set_point_colors(dots, kSqueezeDotColors);
  dots.data = collect_squeeze_dot_points(s, mult, in.cols.times);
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
  hist.data = collect_vix_fix_histogram_points(v, mult, in.cols.times);
  hist.rounded = true;
  SeriesList out;
  out.push_back(std::move(hist));
  return out;
}

}  // namespace quorvel::indicators
