/*
 * Computes band and channel lines around price, plus a few single-line statistics, with one value
 * per bar, and wraps them as series. A kind function reads its parameters from KindInput, has a
 * values function work over the price columns, and hands the arrays to band_series or one_line.
 * bollinger_bands and keltner_channels have a single-pass route for ordinary input and otherwise
 * compose the general averages and deviations, so a change to one route must be matched in the
 * other. Bars before a window is full hold NaN in the band lines.
 */
#include "indicators/bands_channels.hpp"

#include <fmt/format.h>
#include <algorithm>

#include "indicators/averages.hpp"
#include "indicators/elementwise.hpp"
#include "indicators/kind_series.hpp"
#include "indicators/ranges.hpp"
#include "indicators/window_stats.hpp"
#include "indicators/window_sums.hpp"

namespace quorvel::indicators {
namespace {

// Filled by position from string literals, and all six members share one type, so a label and a
// colour in swapped places would still compile. The members are views: the text has to outlive the
// call.
struct BandStyle {
  std::string_view upper_label, upper_color, middle_label, middle_color, lower_label, lower_color;
};

// Takes the bands by value so the three arrays move into the series; their order is upper, middle,
// lower.
SeriesList band_series(const KindInput& in, BandLines b, const BandStyle& s) {
  SeriesList out;
  out.push_back(kind_line(in, std::string(s.upper_label), s.upper_color, 1, std::move(b.upper)));
  out.push_back(kind_line(in, std::string(s.middle_label), s.middle_color, 1, std::move(b.middle)));
  out.push_back(kind_line(in, std::string(s.lower_label), s.lower_color, 1, std::move(b.lower)));
  return out;
}

}  // namespace

namespace {

// The bands from bar n - 1 on, the middle line sma's carried sum beside the deviations;
// the same operations in the same order as rolling_stdev, sma's run without gaps and
// band_upper/band_lower. Leaves sma's sum after the last bar in `carried`.
template <class V>
[[gnu::always_inline]] inline void bands_lanes_body(const double* x, std::size_t len, std::size_t n, double mult,
                                                    double* mid, double* upper, double* lower, double* carried) {
  // The squares are divided by n, not n - 1: a sum of 80 over 20 bars gives a deviation of 2, and
  // with mult 2 a width of 4.
  const double nd = static_cast<double>(n);
  *carried = mean_beside_deviations<V>(x, len, n, mid, [&](std::size_t i, auto squares) {
    // The middle values are read back from mid, so they must already be stored for these bars when
    // the callback runs.
    const auto m = simd::load(mid + i, squares);
    const auto width = mult * simd::sqrt(squares / nd);
    simd::store(lower + i, m - width);
    simd::store(upper + i, width + m);
  });
}

// The bare argument list must repeat the parameters in the same order as the typed list and as
// bands_lanes_body.
QUORVEL_KERNEL_VERSIONS(bands_lanes,
                        (const double* x, std::size_t len, std::size_t n, double mult, double* mid, double* upper,
                         double* lower, double* carried),
                        (x, len, n, mult, mid, upper, lower, carried))

}  // namespace

BandLines bollinger_bands(ValuesView closes, Period n, double mult) {
  const std::size_t len = closes.size();
  // A missing first close goes straight to the general route, as it would spoil the carried sum
  // anyway.
  if (!window_too_long(n, len) && !std::isnan(closes[0])) {
    BandLines b{Values(len), Values(len), Values(len)};
    // With n = 20, bars 0 to 18 get NaN here and the pass writes from bar 19.
    for (std::size_t i = 0; i + 1 < n; ++i) b.upper[i] = b.middle[i] = b.lower[i] = kNaN;
    // A missing close makes the carried sum NaN from there on; sma then passes over the
    // gaps, which this pass does not.
    double carried = 0;
    bands_lanes(closes.data(), len, n, mult, b.middle.data(), b.upper.data(), b.lower.data(), &carried);
    // NaN sticks in a running sum, so testing the final sum once finds a gap at any bar; the
    // arrays are then dropped and built again below.
    if (!std::isnan(carried)) return b;
  }
  // For now b.upper holds the deviations, not a band.
  BandLines b{rolling_stdev(closes, n), sma(closes, n), {}};
  // band_upper and band_lower in one pass, the upper band written over the deviations.
  b.lower.resize(len);
  for (std::size_t i = 0; i < len; ++i) {
    // Must be read before b.upper[i] is overwritten. Middle 100, deviation 2 and mult 2 give 96
    // and 104.
    const double width = mult * b.upper[i];
    b.lower[i] = b.middle[i] - width;
    b.upper[i] = width + b.middle[i];
  }
  return b;
}

BandLines keltner_channels(const PriceColumns& bars, Period n, double mult) {
  const std::size_t len = bars.size();
  if (n > 0 && len > 0) {
    // ema of the close and smma of the true range a bar at a time (their chains overlap),
    // with band_upper and band_lower beside them.
    const Values tr = true_range(bars);
    BandLines b{Values(len), Values(len), Values(len)};
    EmaStep mid(n);
    WilderAverage atr(n);
    for (std::size_t i = 0; i < len; ++i) {
      // Both steppers carry state, so each bar is fed once and in order. The middle line starts
      // with the first close present, while the Wilder average needs n true ranges: with n = 20
      // the outer lines start at bar 19 at the earliest.
      const double m = mid.step(bars.closes[i]), width = mult * atr.step(tr[i]);
      b.upper[i] = width + m;
      b.middle[i] = m;
      b.lower[i] = m - width;
    }
    return b;
  }
  // Reached with no bars or no usable period; the steppers above divide by values made from n and
  // need n >= 1.
  Values mid = ema(bars.closes, n);
  const Values atr = atr_rma(bars, n);
  BandLines b{band_upper(mid, mult, atr), {}, band_lower(mid, mult, atr)};
  // Moved last, because both bands are computed from mid.
  b.middle = std::move(mid);
  return b;
}

BandLines donchian_channels(const PriceColumns& bars, Period n) {
  BandLines b{window_highest(bars.highs, n), {}, window_lowest(bars.lows, n)};
  // The middle starts as a copy of the upper line and is then turned in place into the midpoint
  // with the lower one.
  b.middle = b.upper;
  midpoints_into(b.middle.data(), b.lower.data(), bars.size());
  return b;
}

SeriesList boll_kind(const KindInput& in) {
  const Period p = int_param(in.params, "period", 20);
  const double mult = price_factor_param(in.params, "mult", 2.0);
  return band_series(in, bollinger_bands(in.cols.closes, p, mult),
                     {"UP", "#2962ff", "MID", "#f59e0b", "DN", "#2962ff"});
}

SeriesList kc_kind(const KindInput& in) {
  const Period p = int_param(in.params, "period", 20);
  const double mult = price_factor_param(in.params, "mult", 2.0);
  return band_series(in, keltner_channels(in.cols, p, mult),
                     {"KC上轨", "#38bdf8", "KC中轨", "#f59e0b", "KC下轨", "#38bdf8"});
}

SeriesList dc_kind(const KindInput& in) {
  const Period p = int_param(in.params, "period", 20);
  return band_series(in, donchian_channels(in.cols, p),
                     {"DC上轨", "#22c55e", "DC中轨", "#94a3b8", "DC下轨", "#ef4444"});
}

SeriesList envelope_kind(const KindInput& in) {
  const Period p = int_param(in.params, "period", 20);
  // A percent of 5 gives k = 0.05 and factors 1.05 and 0.95, so an average of 200 has its lines at
  // 210 and 190.
  const double k = price_factor_param(in.params, "percent", 5.0) / 100.0;
  BandLines b{{}, sma(in.cols.closes, p), {}};
  const double up = 1.0 + k, down = 1.0 - k;
  b.upper.resize(b.middle.size());
  b.lower.resize(b.middle.size());
  scaled_pair(b.middle.data(), up, down, b.middle.size(), b.upper.data(), b.lower.data());
  return band_series(in, std::move(b), {"UPPER", "#f59e0b", "ENE", "#2962ff", "LOWER", "#089981"});
}

SeriesList stddev_kind(const KindInput& in) {
  const Period p = int_param(in.params, "period", 20);
  return one_line(in, fmt::format("StdDev({})", p), "#ef4444", rolling_stdev(in.cols.closes, p));
}

SeriesList bbw_kind(const KindInput& in) {
  const Period p = int_param(in.params, "period", 20);
  const double mult = price_factor_param(in.params, "mult", 2.0);
  const auto [mid, sd] = sma_and_stdev(in.cols.closes, p);
  return one_line(in, fmt::format("BBW({})", p), "#06b6d4", bollinger_bandwidth(mid, mult, sd));
}

SeriesList bbp_kind(const KindInput& in) {
  // A window of one close has no deviation, hence no band to place the close in. The label shows
  // the raised value: period 1 is drawn as %B(2).
  const Period p = std::max<Period>(int_param(in.params, "period", 20), 2);
  const double mult = price_factor_param(in.params, "mult", 2.0);
  const auto [mid, sd] = sma_and_stdev(in.cols.closes, p);
  return one_line(in, fmt::format("%B({})", p), "#2962ff", percent_b(in.cols.closes, mid, mult, sd));
}

SeriesList linreg_kind(const KindInput& in) {
  // A straight line needs two points, so shorter periods are raised to 2, in the label too.
  const Period p = std::max<Period>(int_param(in.params, "period", 25), 2);
  return one_line(in, fmt::format("LinReg({})", p), "#ec4899", linreg_values(in.cols.closes, p));
}

}  // namespace quorvel::indicators
