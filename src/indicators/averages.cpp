#include "indicators/averages.hpp"

#include <algorithm>

#include "indicators/window_sums.hpp"

namespace quorvel::indicators {

namespace {

// v, or 0 for a missing value: adding 0 to a running sum that starts at +0 changes
// nothing (the sum is never -0).
inline double present_or_zero(double v) { return std::isnan(v) ? 0.0 : v; }

// run.template operator()<C>(lines) for the lines four at a time (C = 1 ... 4 for the
// last few), so that each group's per-line state is a fixed number of registers.
template <class Run>
void in_fours(const std::vector<std::size_t>& lines, Run run) {
  for (std::size_t at = 0; at < lines.size(); at += 4) {
    const std::size_t* const group = lines.data() + at;
    switch (std::min<std::size_t>(4, lines.size() - at)) {
      case 1: run.template operator()<1>(group); break;
      case 2: run.template operator()<2>(group); break;
      case 3: run.template operator()<3>(group); break;
      default: run.template operator()<4>(group); break;
    }
  }
}

// sma's run without gaps from bar 0 on each of C lines of periods n[q] <= len into o[q],
// leaving each line's carried sum after the last bar in sums[q]. Each line's warm-up runs
// alone, then all of them side by side (their chains overlap) from the longest period on,
// a group of bars at a time: the sums are kept in place and then divided a vector at a time,
// since one division per bar and line would keep the divider busier than the chains.
template <class V, std::size_t C>
[[gnu::always_inline]] inline void sma_lines_of(const double* x, std::size_t len, const std::size_t* n,
                                                double* const* o, double* sums) {
  // Four bars a group on the baseline, whose sixteen registers hold no more.
  constexpr std::size_t W = simd::kWidth<V>, G = W == 2 ? 4 : 8;
  double sum[C], nd[C];
  double* out[C];
  const double* leaving[C];  // leaving[q][i] = x[i - n[q]]
  std::size_t start = 0;
  for (std::size_t q = 0; q < C; ++q) {
    out[q] = o[q];
    leaving[q] = x - n[q];
    start = std::max(start, n[q]);
    nd[q] = static_cast<double>(n[q]);
    double s = 0;
    for (std::size_t i = 0; i < n[q]; ++i) s += x[i];
    out[q][n[q] - 1] = s / nd[q];
    sum[q] = s;
  }
  for (std::size_t q = 0; q < C; ++q)
    for (std::size_t i = n[q]; i < start; ++i) {
      sum[q] = (sum[q] + x[i]) - leaving[q][i];
      out[q][i] = sum[q] / nd[q];
    }
  std::size_t i = start;
  for (; i + G <= len; i += G) {
#pragma GCC unroll 8
    for (std::size_t g = 0; g < G; ++g)
#pragma GCC unroll 4
      for (std::size_t q = 0; q < C; ++q) out[q][i + g] = sum[q] = (sum[q] + x[i + g]) - leaving[q][i + g];
#pragma GCC unroll 4
    for (std::size_t q = 0; q < C; ++q)
#pragma GCC unroll 8
      for (std::size_t v = 0; v < G; v += W) simd::store(out[q] + i + v, simd::load(out[q] + i + v, V{}) / nd[q]);
  }
  for (; i < len; ++i)
#pragma GCC unroll 4
    for (std::size_t q = 0; q < C; ++q) {
      sum[q] = (sum[q] + x[i]) - leaving[q][i];
      out[q][i] = sum[q] / nd[q];
    }
#pragma GCC unroll 4
  for (std::size_t q = 0; q < C; ++q) sums[q] = sum[q];
}

template <class V>
[[gnu::always_inline]] inline void sma_lines_body(const double* x, std::size_t len, std::size_t count,
                                                  const std::size_t* n, double* const* o, double* sums) {
  switch (count) {
    case 1: return sma_lines_of<V, 1>(x, len, n, o, sums);
    case 2: return sma_lines_of<V, 2>(x, len, n, o, sums);
    case 3: return sma_lines_of<V, 3>(x, len, n, o, sums);
    default: return sma_lines_of<V, 4>(x, len, n, o, sums);
  }
}

QUORVEL_KERNEL_VERSIONS(sma_lines,
                        (const double* x, std::size_t len, std::size_t count, const std::size_t* n, double* const* o,
                         double* sums),
                        (x, len, count, n, o, sums))

}  // namespace

Values sma(ValuesView values, Period n) {
  const std::size_t len = values.size();
  if (window_too_long(n, len)) return nan_values(len);
  Values out(len);
  const double* const x = values.data();
  double* const o = out.data();
  const double nd = static_cast<double>(n);
  // Leading missing values (a warm-up) only delay the first window; with none after
  // them the carried sum needs no test at all: an addition and a subtraction per bar. A
  // missing value later makes the sum NaN from there on, and then the values are worked
  // out again below, passing over the gaps.
  std::size_t first = 0;
  while (first < len && std::isnan(x[first])) ++first;
  if (window_too_long(n, len - first)) return nan_values(len);
  for (std::size_t i = 0; i < first + n - 1; ++i) o[i] = kNaN;
  double sum = 0;
  for (std::size_t i = first; i < first + n; ++i) sum += x[i];
  o[first + n - 1] = sum / nd;
  for (std::size_t i = first + n; i < len; ++i) {
    sum = (sum + x[i]) - x[i - n];
    o[i] = sum / nd;
  }
  if (!std::isnan(sum)) return out;
  // With gaps: the carried sum passes over them (one pass without branches) and a
  // window holding one has no value.
  sum = 0;
  std::size_t missing = 0;
  for (std::size_t i = 0; i < n; ++i) {
    sum += present_or_zero(x[i]);
    missing += std::isnan(x[i]);
    o[i] = kNaN;
  }
  o[n - 1] = missing == 0 ? sum / nd : kNaN;
  for (std::size_t i = n; i < len; ++i) {
    const double v = x[i], old = x[i - n];
    sum = (sum + present_or_zero(v)) - present_or_zero(old);
    missing = missing + std::isnan(v) - std::isnan(old);
    o[i] = missing == 0 ? sum / nd : kNaN;
  }
  return out;
}

std::pair<Values, Values> sma_and_its_sma(ValuesView values, Period n, Period m) {
  const std::size_t len = values.size();
  const double* const x = values.data();
  std::size_t first = 0;
  while (first < len && std::isnan(x[first])) ++first;
  // The first average is at `second` (the second line's warm-up starts there), the first
  // of the second line at `second + m - 1`.
  const auto separately = [&] {
    Values a = sma(values, n);
    Values b = sma(a, m);
    return std::pair{std::move(a), std::move(b)};
  };
  if (window_too_long(n, len - first)) return separately();
  const std::size_t second = first + n - 1;
  if (window_too_long(m, len - second)) return separately();
  Values a(len), b(len);
  double* const oa = a.data();
  double* const ob = b.data();
  const double nd = static_cast<double>(n), md = static_cast<double>(m);
  for (std::size_t i = 0; i < second; ++i) oa[i] = kNaN;
  for (std::size_t i = 0; i < second + m - 1; ++i) ob[i] = kNaN;
  // The same operations in the same order as sma's run without gaps, on each line.
  double sum = 0;
  for (std::size_t i = first; i < first + n; ++i) sum += x[i];
  double sum2 = 0;
  sum2 += oa[second] = sum / nd;
  std::size_t i = second + 1;
  for (; i < second + m; ++i) {
    sum = (sum + x[i]) - x[i - n];
    sum2 += oa[i] = sum / nd;
  }
  ob[second + m - 1] = sum2 / md;
  for (; i < len; ++i) {
    sum = (sum + x[i]) - x[i - n];
    oa[i] = sum / nd;
    sum2 = (sum2 + oa[i]) - oa[i - m];
    ob[i] = sum2 / md;
  }
  // A missing value after the warm-up (or a NaN from infinities) makes the first carried
  // sum NaN for good, and so the second: sma then passes over the gaps, which this pass
  // does not.
  if (std::isnan(sum2)) return separately();
  return {std::move(a), std::move(b)};
}

std::vector<Values> sma_each(ValuesView values, std::span<const Period> periods) {
  const std::size_t len = values.size(), lines = periods.size();
  const double* const x = values.data();
  std::vector<Values> out;
  out.reserve(lines);
  // sma's run without gaps, from bar 0, on each line: a window that does not fit, a
  // leading NaN (sma's warm-up then starts later) or a gap (a NaN sum at the end) leaves
  // that line to sma itself.
  const bool from_start = len > 0 && !std::isnan(x[0]);
  std::vector<std::size_t> fast;
  for (std::size_t j = 0; j < lines; ++j) {
    const Period n = periods[j];
    if (from_start && !window_too_long(n, len)) {
      out.push_back(nan_lead(len, n - 1));
      fast.push_back(j);
    } else {
      out.push_back(sma(values, n));
    }
  }
  // Four lines at a time, each with its sum in a register.
  const auto run = [&]<std::size_t C>(const std::size_t* lines_at) {
    std::size_t n[C];
    double* o[C];
    double sum[C];
#pragma GCC unroll 4
    for (std::size_t q = 0; q < C; ++q) {
      n[q] = periods[lines_at[q]];
      o[q] = out[lines_at[q]].data();
    }
    sma_lines(x, len, C, n, o, sum);
#pragma GCC unroll 4
    for (std::size_t q = 0; q < C; ++q)
      if (std::isnan(sum[q])) out[lines_at[q]] = sma(values, n[q]);
  };
  in_fours(fast, run);
  return out;
}

Values ema(ValuesView values, Period n) {
  const std::size_t len = values.size();
  if (n == 0) return nan_values(len);
  Values out(len);
  const double* const x = values.data();
  double* const o = out.data();
  const double alpha = 2.0 / (static_cast<double>(n) + 1.0);
  const double beta = 1.0 - alpha;
  std::size_t i = 0;
  for (; i < len && std::isnan(x[i]); ++i) o[i] = kNaN;
  if (i == len) return out;
  double prev = o[i] = x[i];  // the first present value seeds the average
  // A product and a sum per bar on the chain. An average that became NaN (infinities:
  // inf - inf, or 0 * inf when n = 1) is seeded again by the next present value; that
  // test is a branch that is never taken, off the chain.
  for (++i; i < len; ++i) {
    const double v = x[i];
    if (std::isnan(v)) {
      o[i] = kNaN;  // a gap keeps the average
      continue;
    }
    prev = __builtin_expect(std::isnan(prev), 0) ? v : (beta * prev) + (alpha * v);
    o[i] = prev;
  }
  return out;
}

std::vector<Values> ema_each(ValuesView values, std::span<const Period> periods) {
  const std::size_t len = values.size();
  const double* const x = values.data();
  std::vector<Values> out(periods.size());
  std::vector<std::size_t> chained;  // the lines of n > 0, run together; n = 0 is all NaN
  for (std::size_t j = 0; j < periods.size(); ++j) {
    if (periods[j] == 0) out[j] = nan_values(len);
    else chained.push_back(j);
  }
  std::size_t first = 0;
  while (first < len && std::isnan(x[first])) ++first;
  // Four chains at a time, each average in a register, as in ema; a gap keeps every
  // average.
  const auto run = [&]<std::size_t C>(const std::size_t* lines_at) {
    double alpha[C], beta[C], prev[C];
    double* o[C];
#pragma GCC unroll 4
    for (std::size_t q = 0; q < C; ++q) {
      Values& line = out[lines_at[q]];
      line = nan_lead(len, first);
      o[q] = line.data();
      alpha[q] = 2.0 / (static_cast<double>(periods[lines_at[q]]) + 1.0);
      beta[q] = 1.0 - alpha[q];
      prev[q] = kNaN;                                     // never read without a present value
      if (first < len) prev[q] = o[q][first] = x[first];  // the first present value seeds it
    }
    for (std::size_t i = first + 1; i < len; ++i) {
      const double v = x[i];
      if (std::isnan(v)) {
#pragma GCC unroll 4
        for (std::size_t q = 0; q < C; ++q) o[q][i] = kNaN;
        continue;
      }
#pragma GCC unroll 4
      for (std::size_t q = 0; q < C; ++q)
        o[q][i] = prev[q] = __builtin_expect(std::isnan(prev[q]), 0) ? v : (beta[q] * prev[q]) + (alpha[q] * v);
    }
  };
  in_fours(chained, run);
  return out;
}

Values smma(ValuesView values, Period n) {
  const std::size_t len = values.size();
  if (window_too_long(n, len)) return nan_values(len);
  Values out(len);
  const double* const x = values.data();
  double* const o = out.data();
  const double nd = static_cast<double>(n);
  const double r = 1.0 / nd, q = 1.0 - r;
  // Seed: the mean of the first n present values (WilderAverage, one step at a time).
  std::size_t i = 0;
  Period seen = 0;
  double sum = 0;
  for (; i < len && seen < n; ++i) {
    o[i] = kNaN;
    if (std::isnan(x[i])) continue;
    sum += x[i];
    ++seen;
  }
  if (seen < n) return out;
  double avg = o[i - 1] = sum / nd;
  for (; i < len; ++i) {
    const double v = x[i];
    if (std::isnan(v)) {
      o[i] = kNaN;  // passed over
      continue;
    }
    avg = (avg * q) + (v * r);
    o[i] = avg;
  }
  return out;
}

namespace {

// weights[k] = k + 1, read rather than converted in the loop (a load in place of work
// for the arithmetic units).
template <class V>
[[gnu::always_inline]] inline void wma_windows_body(const double* x, std::size_t len, std::size_t n,
                                                    const double* weights, double* out) {
  const double d = static_cast<double>(n * (n + 1) / 2);
  // NaN in a window makes its sum NaN, which is the answer for such a window.
  sum_windows<V, 4>(
      n - 1, len, n, [](auto zero, std::size_t) { return zero; },
      [&](auto& acc, std::size_t j, std::size_t k) { acc += simd::splat(weights[k], acc) * simd::load(x + j, acc); },
      [&](std::size_t i, auto acc) { simd::store(out + i, acc / d); });
}

QUORVEL_KERNEL_VERSIONS(wma_windows,
                        (const double* x, std::size_t len, std::size_t n, const double* weights, double* out),
                        (x, len, n, weights, out))

}  // namespace

Values wma(ValuesView values, Period n) {
  const std::size_t len = values.size();
  if (window_too_long(n, len)) return nan_values(len);
  Values out = nan_lead(len, n - 1), weights(n);
  for (std::size_t k = 0; k < n; ++k) weights[k] = static_cast<double>(k + 1);
  wma_windows(values.data(), len, n, weights.data(), out.data());
  return out;
}

}  // namespace quorvel::indicators
