/*
 * Combines columns bar by bar, in one of two ways: map_index allocates a result and fills it from
 * a function of the index, while the kernels work on raw pointers through simd::map_lanes and
 * write into memory the caller owns. Lengths are not compared anywhere. One argument sets the
 * length, and the others must hold at least as many values. Where a divisor is too small, the
 * ratio functions give kNaN for that bar and carry on.
 */
#include "indicators/elementwise.hpp"

#include "indicators/averages.hpp"
#include "indicators/simd.hpp"

namespace quorvel::indicators {
namespace {

template <class F>
Values map_index(std::size_t len, F f) {
  Values out(len);
  for (std::size_t i = 0; i < len; ++i) out[i] = f(i);
  return out;
}

template <class V>
[[gnu::always_inline]] inline void typical_prices_body(const double* h, const double* l, const double* c,
                                                       std::size_t len, double* out) {
  simd::map_lanes<V>(0, len, out, [&](auto zero, std::size_t i) {
    return ((simd::load(h + i, zero) + simd::load(l + i, zero)) + simd::load(c + i, zero)) / 3.0;
  });
}

QUORVEL_KERNEL_VERSIONS(typical_prices,
                        (const double* h, const double* l, const double* c, std::size_t len, double* out),
                        (h, l, c, len, out))

template <class V>
[[gnu::always_inline]] inline void midpoints_of_body(double* a, const double* b, std::size_t len) {
  simd::map_lanes<V>(
      0, len, a, [&](auto zero, std::size_t i) { return (simd::load(a + i, zero) + simd::load(b + i, zero)) * 0.5; });
}

QUORVEL_KERNEL_VERSIONS(midpoints_of, (double* a, const double* b, std::size_t len), (a, b, len))

template <class V>
[[gnu::always_inline]] inline void scaled_pair_of_body(const double* mid, double up, double down, std::size_t len,
                                                       double* upper, double* lower) {
  // The lambda has two outputs: it stores lower itself and returns upper for map_lanes to store,
  // so mid is loaded once for both.
  simd::map_lanes<V>(0, len, upper, [&](auto zero, std::size_t i) {
    const auto m = simd::load(mid + i, zero);
    simd::store(lower + i, m * down);
    return m * up;
  });
}

QUORVEL_KERNEL_VERSIONS(scaled_pair_of,
                        (const double* mid, double up, double down, std::size_t len, double* upper, double* lower),
                        (mid, up, down, len, upper, lower))

}  // namespace

void midpoints_into(double* a, const double* b, std::size_t len) { midpoints_of(a, b, len); }

void scaled_pair(const double* mid, double up, double down, std::size_t len, double* upper, double* lower) {
  scaled_pair_of(mid, up, down, len, upper, lower);
}

Values typical_price(const PriceColumns& b) {
  Values out(b.size());
  typical_prices(b.highs.data(), b.lows.data(), b.closes.data(), b.size(), out.data());
  return out;
}

Values median_price(const PriceColumns& b) {
  return map_index(b.size(), [&](std::size_t i) { return (b.highs[i] + b.lows[i]) * 0.5; });
}

Values log_clamped(ValuesView v) {
  // The test is written so that NaN fails it and takes the floor; std::max(v[i], 1e-9) would
  // return the NaN instead. A value of 0 gives about -20.72.
  return map_index(v.size(), [&](std::size_t i) { return std::log(v[i] > 1e-9 ? v[i] : 1e-9); });
}

// With a = 10 and b = 9 this gives 11: the gap between the two is added back onto a.
Values dema_combine(ValuesView a, ValuesView b) {
  return map_index(a.size(), [&](std::size_t i) { return (a[i] + a[i]) - b[i]; });
}

Values tema_combine(ValuesView a, ValuesView b, ValuesView c) {
  // The grouping fixes how the sum rounds. 3 * (a - b) + c is equal on paper but can differ in the
  // last bits.
  return map_index(a.size(), [&](std::size_t i) { return ((3.0 * a[i]) - (3.0 * b[i])) + c[i]; });
}

Values band_upper(ValuesView mid, double k, ValuesView sd) {
  return map_index(mid.size(), [&](std::size_t i) { return (k * sd[i]) + mid[i]; });
}

Values band_lower(ValuesView mid, double k, ValuesView sd) {
  return map_index(mid.size(), [&](std::size_t i) { return mid[i] - (k * sd[i]); });
}

Values percent_b(ValuesView closes, ValuesView mid, double k, ValuesView sd) {
  return map_index(closes.size(), [&](std::size_t i) {
    // w is the distance between the bands. With close 105, mid 100, k 2 and sd 5 it is 20, the
    // lower band is 90 and the result 0.75. A flat stretch (sd 0) or a NaN sd fails the test and
    // gives kNaN.
    const double w = (k + k) * sd[i];
    return w > 1e-12 ? (closes[i] - (mid[i] - k * sd[i])) / w : kNaN;
  });
}

Values bollinger_bandwidth(ValuesView mid, double k, ValuesView sd) {
  // A plain ratio, not a percentage: mid 100, k 2 and sd 5 give 0.2.
  return map_index(mid.size(), [&](std::size_t i) { return mid[i] > 0 ? ((k + k) * sd[i]) / mid[i] : kNaN; });
}

Values ppo_line(ValuesView slow, ValuesView fast) {
  return map_index(slow.size(), [&](std::size_t i) {
    // The size of slow is tested, not its sign, so a negative slow still gives a value. Fast 102
    // over slow 100 gives 2.
    return std::fabs(slow[i]) > 1e-12 ? ((fast[i] - slow[i]) / slow[i]) * 100.0 : kNaN;
  });
}

namespace {

// ((close - avg) / avg) * 100 where avg > 1e-12, over the averages in place.
template <class V>
[[gnu::always_inline]] inline void bias_from_body(const double* c, std::size_t len, double* avg) {
  simd::map_lanes<V>(0, len, avg, [&](auto zero, std::size_t i) {
    const auto a = simd::load(avg + i, zero);
    // The division runs before the test on a, so a zero average may produce an infinity or NaN
    // here; the selection below replaces it with kNaN. A NaN average also fails that test.
    const auto bias = ((simd::load(c + i, zero) - a) / a) * 100.0;
    return a > 1e-12 ? bias : simd::splat(kNaN, zero);
  });
}

QUORVEL_KERNEL_VERSIONS(bias_from, (const double* c, std::size_t len, double* avg), (c, len, avg))

}  // namespace

Values bias_percent(ValuesView closes, Period n) {
  Values avg = sma(closes, n);
  // The averages' own array becomes the result, so no second one is allocated. Close 103 over an
  // average of 100 turns into 3.
  bias_from(closes.data(), avg.size(), avg.data());
  return avg;
}

std::vector<Values> bias_each(ValuesView closes, std::span<const Period> periods) {
  std::vector<Values> avg = sma_each(closes, periods);
  for (Values& a : avg) bias_from(closes.data(), a.size(), a.data());
  return avg;
}

}  // namespace quorvel::indicators
