/*
 * Turns price columns into two indicators: a squeeze momentum histogram with its row of dots, and
 * a volatility histogram measured down from the highest close. The two kind functions read the
 * parameters and raise short periods to 2, then call an inputs function for the averages,
 * deviations and regression, and a bars function that picks a colour index per bar. NaN marks a
 * bar without a value from the first window to the last step, so the stages pass no start index
 * along. Colour indexes count in the order in which the kind functions add the point colours.
 */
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
  // `zero` carries just the lane type, so one body serves each width it is called with. With close
  // 110, hh 112, ll 100 and mid 104 the source is 110 - (106 + 104) / 2 = 5.
  simd::map_lanes<V>(first, len, out, [&](auto zero, std::size_t i) {
    const auto m = simd::load(mid + i, zero);
    const auto src = simd::load(c + i, zero) - ((simd::load(hh + i, zero) + simd::load(ll + i, zero)) / 2.0 + m) / 2.0;
    // m != m is true for NaN alone and works lane by lane, where a call to std::isnan would take
    // one number.
    return m != m ? simd::splat(kNaN, zero) : src;
  });
}

// Provides momentum_source, which is called below without a template argument, from the body
// above. The last list forwards the parameters by name and has to keep their order.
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
    // The test also fails for a NaN close, and it discards the quotient of a zero or negative one.
    // With hc 120 and a low of 108 the value is 12 / 120 * 100 = 10.
    return h > 0.0 ? wvf : simd::splat(kNaN, zero);
  });
}

QUORVEL_KERNEL_VERSIONS(williams_vix_fix,
                        (const double* hc, const double* lows, std::size_t first, std::size_t len, double* out),
                        (hc, lows, first, len, out))

template <std::size_t N>
void set_point_colors(IndicatorSeries& s, const std::string_view (&colors)[N]) {
  // The order of the array becomes the order of the colour indexes, so reordering a colour table
  // repaints the bars.
  for (const auto c : colors) add_point_color(s, std::string(c));
}

}  // namespace

SqueezeInputs squeeze_inputs(const PriceColumns& bars, Period bb_len, Period kc_len) {
  const std::size_t len = bars.size();
  SqueezeInputs s;
  // Equal periods share one pass over the bars for three results; the slots left as {} are filled
  // further down.
  if (bb_len == kc_len) {
    // The range's average as a second carried chain beside the closes' one.
    MeanDeviationAndMean bb = sma_stdev_and_sma(bars.closes, true_range(bars), bb_len);
    s = {std::move(bb.mean), std::move(bb.deviation), {}, std::move(bb.other_mean), {}};
  } else {
    MeanAndDeviation bb = sma_and_stdev(bars.closes, bb_len);
    s = {std::move(bb.mean), std::move(bb.deviation), {}, sma(true_range(bars), kc_len), {}};
  }
  s.kc_mid = kc_len == bb_len ? s.basis : sma(bars.closes, kc_len);  // the same average: the same values
  // The kernel writes from bar kc_len - 1 on, so the lead covers just the bars before it: with
  // kc_len 20, bars 0 to 18. A period longer than the data gives NaN throughout and skips the
  // window calls.
  Values src = kc_len <= len ? nan_lead(len, kc_len - 1) : nan_values(len);
  if (kc_len <= len) {
    const Values hh = window_highest(bars.highs, kc_len);
    const Values ll = window_lowest(bars.lows, kc_len);
    momentum_source(bars.closes.data(), hh.data(), ll.data(), s.kc_mid.data(), kc_len - 1, len, src.data());
  }
  s.momentum = linreg_values(src, kc_len);
  return s;
}

BarValues sqzmom_histogram_bars(Values momentum, const BarTimes& times) {
  const double* const m = momentum.data();
  // The pointer is taken before the move and read by the callback afterwards, so this relies on
  // the buffer staying in place while its ownership passes on.
  return coloured_bar_values(times, std::move(momentum), [m](std::size_t i) {
    const double v = m[i];
    // A first bar, or one after a gap, is compared with 0. Momentum 1.0, 2.0, 1.5, -0.5, -0.2
    // gives the colours 0, 0, 1, 2, 3: rising and falling above zero, then falling and rising
    // below it.
    const double prev = i > 0 && std::isfinite(m[i - 1]) ? m[i - 1] : 0.0;
    return v > 0 ? (v > prev ? 0 : 1) : (v < prev ? 2 : 3);
  });
}

BarValues squeeze_dot_bars(const SqueezeInputs& s, double mult, const BarTimes& times) {
  const std::size_t n = std::min({times->size(), s.basis.size(), s.dev.size(), s.kc_mid.size(), s.range_ma.size()});
  BarValues out{times, Values(n), ScratchVector<std::uint8_t>(n)};
  for (std::size_t i = 0; i < n; ++i) {
    // With both middles at 100, range 2 and mult 1.5 the channel is 97 to 103. A deviation of 1
    // gives bands of 98.5 to 101.5, which is inside; a deviation of 3 gives 95.5 to 104.5, which
    // is around.
    const double basis = s.basis[i], dev = s.dev[i], kc = s.kc_mid[i], range = s.range_ma[i];
    const double upper_bb = basis + dev * mult, lower_bb = basis - dev * mult;
    const double upper_kc = kc + range * mult, lower_kc = kc - range * mult;
    // 0 inside the channel, 1 around it, else 2; the tests side by side, without branches.
    const bool inside = (upper_bb < upper_kc) & (lower_bb > lower_kc);
    const bool around = (lower_bb < lower_kc) & (upper_bb > upper_kc);
    out.colors[i] = static_cast<std::uint8_t>(inside ? 0 : 2 - around);
    // The inputs are tested, not the bands, so a factor that overflows a band to infinity does not
    // take the point away.
    const bool point = std::isfinite(basis) & std::isfinite(dev) & std::isfinite(kc) & std::isfinite(range);
    out.values[i] = point ? 0.0 : kNaN;
  }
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
  // Reads v.wvf, not the local wvf, which has been moved from by now.
  MeanAndDeviation bb = sma_and_stdev(v.wvf, bb_len);
  v.mid = std::move(bb.mean);
  v.sd = std::move(bb.deviation);
  return v;
}

BarValues vix_fix_histogram_bars(VixFixInputs v, double mult, const BarTimes& times) {
  const double *const wvf = v.wvf.data(), *const mid = v.mid.data(), *const sd = v.sd.data();
  return coloured_bar_values(times, std::move(v.wvf), [wvf, mid, sd, mult](std::size_t i) {
    // Without a finite band the limit is infinity, so a finite value gets colour 1. With mid 5, sd
    // 2 and mult 2 the limit is 9: a value of 9 gets colour 0 and 8.9 gets colour 1.
    const double upper = std::isfinite(mid[i]) && std::isfinite(sd[i]) ? mid[i] + sd[i] * mult : kInf;
    return wvf[i] >= upper ? 0 : 1;
  });
}

SeriesList sqzmom_kind(const KindInput& in) {
  // A window of one bar has no spread to measure, so periods below 2 are raised to 2.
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
  // The momentum is moved out of s here, so nothing after this line may read it.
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
