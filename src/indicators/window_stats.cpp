#include "indicators/window_stats.hpp"

#include <algorithm>
#include <type_traits>

#include "indicators/averages.hpp"
#include "indicators/elementwise.hpp"
#include "indicators/keep_best.hpp"
#include "indicators/window_sums.hpp"

namespace quorvel::indicators {

namespace {

template <class V>
[[gnu::always_inline]] inline void stdev_windows_body(const double* x, std::size_t len, std::size_t n, double* out) {
  const double nd = static_cast<double>(n);
  squared_deviation_windows<V>(
      x, len, n, [](std::size_t) {}, [&](std::size_t i, auto sum) { simd::store(out + i, simd::sqrt(sum / nd)); });
}

QUORVEL_KERNEL_VERSIONS(stdev_windows, (const double* x, std::size_t len, std::size_t n, double* out), (x, len, n, out))

}  // namespace

Values rolling_stdev(ValuesView values, Period n) {
  const std::size_t len = values.size();
  if (window_too_long(n, len)) return nan_values(len);
  Values out = nan_lead(len, n - 1);
  stdev_windows(values.data(), len, n, out.data());
  return out;
}

namespace {

template <class V>
[[gnu::always_inline]] inline void mean_and_deviation_lanes_body(const double* x, std::size_t len, std::size_t n,
                                                                 double* mean, double* sd, double* carried,
                                                                 BesideChain* other = nullptr) {
  const double nd = static_cast<double>(n);
  *carried = mean_beside_deviations<V>(
      x, len, n, mean, [&](std::size_t i, auto sum) { simd::store(sd + i, simd::sqrt(sum / nd)); }, other);
}

QUORVEL_KERNEL_VERSIONS(mean_and_deviation_lanes,
                        (const double* x, std::size_t len, std::size_t n, double* mean, double* sd, double* carried),
                        (x, len, n, mean, sd, carried))

// The same with a second carried chain (other is never null here).
template <class V>
[[gnu::always_inline]] inline void means_and_deviation_lanes_body(const double* x, std::size_t len, std::size_t n,
                                                                  double* mean, double* sd, double* carried,
                                                                  BesideChain* other) {
  mean_and_deviation_lanes_body<V>(x, len, n, mean, sd, carried, other);
}

QUORVEL_KERNEL_VERSIONS(means_and_deviation_lanes,
                        (const double* x, std::size_t len, std::size_t n, double* mean, double* sd, double* carried,
                         BesideChain* other),
                        (x, len, n, mean, sd, carried, other))

}  // namespace

MeanAndDeviation sma_and_stdev(ValuesView values, Period n) {
  const std::size_t len = values.size();
  std::size_t first = 0;  // sma's warm-up starts after leading NaN; windows holding them have no value
  while (first < len && std::isnan(values[first])) ++first;
  if (!window_too_long(n, len - first)) {
    MeanAndDeviation r{nan_lead(len, first + n - 1), nan_lead(len, first + n - 1)};
    double carried = 0;
    mean_and_deviation_lanes(values.data() + first, len - first, n, r.mean.data() + first, r.deviation.data() + first,
                             &carried);
    // A missing value later makes the carried sum NaN; sma then passes over the gaps.
    if (!std::isnan(carried)) return r;
  }
  return {sma(values, n), rolling_stdev(values, n)};
}

MeanDeviationAndMean sma_stdev_and_sma(ValuesView values, ValuesView other, Period n) {
  const std::size_t len = values.size();
  if (len == 0 || std::isnan(values[0]) || window_too_long(n, len)) {
    MeanAndDeviation r = sma_and_stdev(values, n);
    return {std::move(r.mean), std::move(r.deviation), sma(other, n)};
  }
  MeanDeviationAndMean r{nan_lead(len, n - 1), nan_lead(len, n - 1), nan_lead(len, n - 1)};
  double carried = 0;
  BesideChain chain{other.data(), r.other_mean.data(), 0};
  means_and_deviation_lanes(values.data(), len, n, r.mean.data(), r.deviation.data(), &carried, &chain);
  // Either carried sum is NaN once its values held a gap; that average is then sma's own.
  if (std::isnan(carried)) {
    MeanAndDeviation m = sma_and_stdev(values, n);
    r.mean = std::move(m.mean);
    r.deviation = std::move(m.deviation);
  }
  if (std::isnan(chain.carried)) r.other_mean = sma(other, n);
  return r;
}

double sum_abs_deviation(ValuesView window, double mean) {
  double s = 0;
  for (const double x : window) s += std::fabs(x - mean);
  return s;
}

std::pair<double, double> window_high_low(ValuesView highs, ValuesView lows, std::size_t i, Period n) {
  double hh = -kInf, ll = kInf;
  for (std::size_t j = i + 1 - n; j <= i; ++j) {
    if (!std::isnan(highs[j]) && !(highs[j] < hh)) hh = highs[j];
    if (!std::isnan(lows[j]) && !(lows[j] > ll)) ll = lows[j];
  }
  return {hh, ll};
}

namespace {

// Sliding extremes by doubling, a vector of bars at a time: the extreme of the 2s elements
// ending at i is that of the s ending at i - s and the s ending at i, the later part
// winning a tie; a window of n is covered by two overlapping runs of the largest power
// of two p <= n. Scanning with "not below replaces" (the later of equal values wins, NaN
// never enters) gives the value of the latest extreme, and so does this: NaN is taken
// as `none`, which any present value replaces.
// Written as "earlier wins only when strictly better": without NaN that is the same choice
// as "later wins unless worse" (ties and signed zeros included), and it is the form of a
// single max or min instruction.
template <class Keep>
[[gnu::always_inline]] inline auto later_wins(auto earlier, auto later) {
  if constexpr (std::is_same_v<Keep, KeepHighest>) return earlier > later ? earlier : later;
  else return earlier < later ? earlier : later;
}

// The extremes of the windows of each length n[k] (ascending, at most n_last = n[count - 1])
// ending at i = n_last - 1 ... len - 1 of v, into out[k][i]. The doubling passes are shared:
// each length takes its two runs from the level it needs on the way up.
template <class Keep, class V>
[[gnu::always_inline]] inline void window_extremes_body(const double* v, std::size_t len, std::size_t count,
                                                        const std::size_t* n, double none, double* a, double* b,
                                                        double* const* out) {
  // Values without NaN are read as they are; otherwise NaN is first replaced by `none`.
  simd::Mask<V> gaps{};
  std::size_t i = 0;
  for (; i + simd::kWidth<V> <= len; i += simd::kWidth<V>) {
    const V x = simd::load(v + i, V{});
    gaps |= x != x;
  }
  bool clean = simd::all_of(gaps == 0);
  for (; i < len; ++i) clean &= v[i] == v[i];
  const double* from = v;
  if (!clean) {
    simd::map_lanes<V>(0, len, a, [&](auto zero, std::size_t j) {
      const auto x = simd::load(v + j, zero);
      return x != x ? simd::splat(none, zero) : x;
    });
    from = a;
  }
  const std::size_t first_end = n[count - 1] - 1;
  std::size_t span = 1;
  for (std::size_t k = 0; k < count; ++k) {
    for (; 2 * span <= n[k]; span *= 2) {
      const std::size_t s = span;
      double* const to = from == a ? b : a;
      for (std::size_t j = 0; j < s && j < len; ++j) to[j] = from[j];  // partial runs, never read for a window
      simd::map_lanes<V>(s, len, to, [&](auto zero, std::size_t j) {
        return later_wins<Keep>(simd::load(from + j - s, zero), simd::load(from + j, zero));
      });
      from = to;
    }
    const std::size_t back = n[k] - span;  // the earlier run ends `back` bars before i
    simd::map_lanes<V>(first_end, len, out[k], [&](auto zero, std::size_t j) {
      return later_wins<Keep>(simd::load(from + j - back, zero), simd::load(from + j, zero));
    });
  }
}

template <class V>
[[gnu::always_inline]] inline void window_highest_lanes_body(const double* v, std::size_t len, std::size_t count,
                                                             const std::size_t* n, double* a, double* b,
                                                             double* const* out) {
  window_extremes_body<KeepHighest, V>(v, len, count, n, -kInf, a, b, out);
}
template <class V>
[[gnu::always_inline]] inline void window_lowest_lanes_body(const double* v, std::size_t len, std::size_t count,
                                                            const std::size_t* n, double* a, double* b,
                                                            double* const* out) {
  window_extremes_body<KeepLowest, V>(v, len, count, n, kInf, a, b, out);
}

QUORVEL_KERNEL_VERSIONS(window_highest_lanes,
                        (const double* v, std::size_t len, std::size_t count, const std::size_t* n, double* a,
                         double* b, double* const* out),
                        (v, len, count, n, a, b, out))
QUORVEL_KERNEL_VERSIONS(window_lowest_lanes,
                        (const double* v, std::size_t len, std::size_t count, const std::size_t* n, double* a,
                         double* b, double* const* out),
                        (v, len, count, n, a, b, out))

// A block of window ends at a time, with the n_last - 1 bars before it, so that the passes
// stay in the cache; a window's extreme depends on its own bars alone. The lengths n[k]
// ascend, n[0] >= 1, n_last <= len; out[k] holds NaN before n[k] - 1, and is written
// from n_last - 1 on.
template <class Keep>
void window_extremes_into(ValuesView values, std::size_t count, const std::size_t* n, double* const* out) {
  const std::size_t len = values.size(), lead = n[count - 1] - 1;
  constexpr std::size_t kBlock = 2048;
  const std::size_t room = std::min(len, lead + kBlock);
  Values a(room), b(room);
  double* o[4];
  for (std::size_t first = lead; first < len; first += kBlock) {
    const std::size_t m = std::min(kBlock, len - first);
    const double* const v = values.data() + (first - lead);
    for (std::size_t k = 0; k < count; ++k) o[k] = out[k] + (first - lead);  // the block's ends are o[k][lead ...]
    if constexpr (std::is_same_v<Keep, KeepHighest>) window_highest_lanes(v, lead + m, count, n, a.data(), b.data(), o);
    else window_lowest_lanes(v, lead + m, count, n, a.data(), b.data(), o);
  }
}

template <class Keep>
Values window_extreme(ValuesView values, Period n) {
  const std::size_t len = values.size();
  if (window_too_long(n, len)) return nan_values(len);
  Values out = nan_lead(len, n - 1);
  double* const o = out.data();
  window_extremes_into<Keep>(values, 1, &n, &o);
  return out;
}

// window_extreme for up to four lengths of one input at once.
template <class Keep>
std::vector<Values> window_extremes(ValuesView values, std::span<const Period> periods) {
  const std::size_t len = values.size();
  std::vector<Values> out;
  std::size_t order[4], n[4], count = 0;
  for (std::size_t k = 0; k < periods.size(); ++k) {
    if (window_too_long(periods[k], len) || periods.size() > 4) {
      out.push_back(window_extreme<Keep>(values, periods[k]));
      continue;
    }
    out.push_back(nan_lead(len, periods[k] - 1));
    order[count++] = k;
  }
  if (count == 0) return out;
  for (std::size_t k = 1; k < count; ++k)  // at most four: insertion keeps equal lengths in order
    for (std::size_t j = k; j > 0 && periods[order[j]] < periods[order[j - 1]]; --j) std::swap(order[j], order[j - 1]);
  double* o[4];
  for (std::size_t k = 0; k < count; ++k) {
    n[k] = periods[order[k]];
    o[k] = out[order[k]].data();
  }
  // The ends before the longest window's first are those of the bars before it alone.
  const std::size_t longest = n[count - 1];
  for (std::size_t k = 0; k + 1 < count; ++k) {
    if (n[k] == longest) break;
    const Values early = window_extreme<Keep>(values.first(longest - 1), n[k]);
    std::copy(early.begin() + static_cast<std::ptrdiff_t>(n[k] - 1), early.end(), o[k] + (n[k] - 1));
  }
  window_extremes_into<Keep>(values, count, n, o);
  return out;
}

}  // namespace

Values window_highest(ValuesView values, Period n) { return window_extreme<KeepHighest>(values, n); }
Values window_lowest(ValuesView values, Period n) { return window_extreme<KeepLowest>(values, n); }

namespace {

void midline_into(Values& hh, const Values& ll) { midpoints_into(hh.data(), ll.data(), hh.size()); }

}  // namespace

Values donchian_midline(ValuesView highs, ValuesView lows, Period n) {
  Values hh = window_highest(highs, n);
  midline_into(hh, window_lowest(lows, n));
  return hh;
}

std::vector<Values> donchian_midlines(ValuesView highs, ValuesView lows, std::span<const Period> periods) {
  std::vector<Values> hh = window_extremes<KeepHighest>(highs, periods);
  const std::vector<Values> ll = window_extremes<KeepLowest>(lows, periods);
  for (std::size_t k = 0; k < hh.size(); ++k) midline_into(hh[k], ll[k]);
  return hh;
}

namespace {

struct LinregConstants {
  double n, sx, sxx, den;
};

LinregConstants linreg_constants(Period n) {
  LinregConstants c{static_cast<double>(n), 0, 0, 0};
  for (Period x = 0; x < n; ++x) {
    const double xd = static_cast<double>(x);
    c.sx += xd;
    c.sxx += xd * xd;
  }
  c.den = c.n * c.sxx - c.sx * c.sx;
  return c;
}

double linreg_finish(const LinregConstants& c, double sy, double sxy) {
  if (!(std::fabs(c.den) > 1e-12)) return kNaN;
  const double slope = (c.n * sxy - c.sx * sy) / c.den;
  return (sy - slope * c.sx) / c.n + slope * (c.n - 1.0);
}

}  // namespace

double linreg_endpoint(ValuesView values, std::size_t i, Period n) {
  const LinregConstants c = linreg_constants(n);
  double sy = 0, sxy = 0;
  for (Period x = 0; x < n; ++x) {
    const double v = values[i + 1 - n + x];
    if (!std::isfinite(v)) return kNaN;
    sy += v;
    sxy += static_cast<double>(x) * v;
  }
  return linreg_finish(c, sy, sxy);
}

namespace {

template <class V>
[[gnu::always_inline]] inline void linreg_windows_body(const double* x, std::size_t len, std::size_t n,
                                                       const LinregConstants& c, double* out) {
  sum_windows<V, 2>(
      n - 1, len, n,
      [](auto zero, std::size_t) {
        return Sums2<decltype(zero)>{zero, zero};
      },
      [&](auto& s, std::size_t j, std::size_t k) {
        const auto v = simd::load(x + j, s.a);
        s.a += v;
        s.b += simd::splat(static_cast<double>(k), v) * v;
      },
      [&](std::size_t i, const auto& s) {  // linreg_finish, lane by lane
        const auto slope = (c.n * s.b - c.sx * s.a) / c.den;
        simd::store(out + i, (s.a - slope * c.sx) / c.n + slope * (c.n - 1.0));
      });
}

QUORVEL_KERNEL_VERSIONS(linreg_windows,
                        (const double* x, std::size_t len, std::size_t n, const LinregConstants& c, double* out),
                        (x, len, n, c, out))

// Whether every value is finite (x - x is 0 then, NaN otherwise).
template <class V>
[[gnu::always_inline]] inline void all_finite_body(const double* x, std::size_t len, bool* finite) {
  constexpr std::size_t W = simd::kWidth<V>;
  simd::Mask<V> bad{};
  std::size_t i = 0;
  for (; i + W <= len; i += W) {
    const V v = simd::load(x + i, V{});
    bad |= (v - v) != 0.0;
  }
  bool all = simd::all_of(bad == 0);
  for (; i < len; ++i) all &= std::isfinite(x[i]);
  *finite = all;
}

QUORVEL_KERNEL_VERSIONS(all_finite, (const double* x, std::size_t len, bool* finite), (x, len, finite))

}  // namespace

Values linreg_values(ValuesView values, Period n) {
  const std::size_t len = values.size();
  if (window_too_long(n, len)) return nan_values(len);
  const LinregConstants c = linreg_constants(n);
  if (!(std::fabs(c.den) > 1e-12)) return nan_values(len);
  // Leading non-finite values (a warm-up) only delay the first window.
  std::size_t first = 0;
  while (first < len && !std::isfinite(values[first])) ++first;
  if (window_too_long(n, len - first)) return nan_values(len);
  Values out = nan_lead(len, first + n - 1);
  linreg_windows(values.data() + first, len - first, n, c, out.data() + first);
  bool finite = false;
  all_finite(values.data() + first, len - first, &finite);
  if (finite) return out;
  // A window holding a non-finite value has no value; counted as the window slides.
  std::size_t non_finite = 0;
  for (std::size_t i = 0; i < len; ++i) {
    non_finite += !std::isfinite(values[i]);
    if (i >= n) non_finite -= !std::isfinite(values[i - n]);
    if (non_finite != 0) out[i] = kNaN;
  }
  return out;
}

}  // namespace quorvel::indicators
