// Kernels, parameter reading and point rounding against worked values.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "indicators/averages.hpp"
#include "indicators/elementwise.hpp"
#include "indicators/params.hpp"
#include "indicators/ranges.hpp"
#include "indicators/scratch_arena.hpp"
#include "indicators/series.hpp"
#include "indicators/simd.hpp"
#include "indicators/window_stats.hpp"

using namespace quorvel;
using namespace quorvel::indicators;

namespace {

const double N = kNaN;

// Equal element by element, NaN matching NaN; finite values to 1e-12.
void expect_values(const Values& got, const Values& want, const std::string& what) {
  // This ends only the helper, so got[i] is not read past its end while the caller goes on to its
  // next case.
  ASSERT_EQ(got.size(), want.size()) << what;
  for (std::size_t i = 0; i < want.size(); ++i) {
    // NaN is unequal even to itself, and the difference of two equal infinities is NaN, so neither
    // can go through the tolerance check.
    if (std::isnan(want[i])) EXPECT_TRUE(std::isnan(got[i])) << what << " [" << i << "] = " << got[i];
    else if (std::isinf(want[i])) EXPECT_EQ(got[i], want[i]) << what << " [" << i << "]";
    else EXPECT_NEAR(got[i], want[i], 1e-12) << what << " [" << i << "]";
  }
}

PriceColumns columns(const std::vector<Candle>& bars) { return PriceColumns(bars); }

// Arguments run high, low, close. The open copies the close, and the remaining fields keep
// whatever Candle gives them by default.
Candle bar(double high, double low, double close) {
  Candle c;
  c.high = high;
  c.low = low;
  c.close = close;
  c.open = close;
  return c;
}

}  // namespace

// Each case pairs a call with its full expected output, one value per input. The calls run in the
// loop at the end, and the name in what tells which case failed.
TEST(Kernels, WorkedValues) {
  const Values rising = {1, 2, 3, 4, 5}, flat = {7, 7, 7, 7, 7};
  const struct {
    std::string what;
    std::function<Values()> run;
    Values want;
  } cases[] = {
      {"sma with a gap",
       [] {
         // A window touching the gap gives NaN, and the sum must start afresh after it: index 4 is
         // (4 + 5) / 2 = 4.5. A running sum that had taken in the NaN would never recover.
         return sma(Values{1, 2, N, 4, 5, 6}, 2);
       },
       {N, 1.5, N, N, 4.5, 5.5}},
      {"sma n = len",
       [] {
         return sma(Values{1, 2, 3}, 3);
       },
       {N, N, 2}},
      {"sma n = len + 1",
       [] {
         return sma(Values{1, 2, 3}, 4);
       },
       {N, N, N}},
      {"sma n = 0",
       [] {
         // A zero period has no window to average and gives NaN throughout instead of dividing by
         // zero.
         return sma(Values{1, 2, 3}, 0);
       },
       {N, N, N}},
      {"sma largest n",
       [] {
         // The largest period must still count as longer than the input; index arithmetic that
         // wrapped round would show here.
         return sma(Values{1, 2, 3}, kMaxPeriod);
       },
       {N, N, N}},
      {"ema gap keeps the average",
       [] {
         // The first present value seeds the average and the weight is 2 / (n + 1) = 2/3. The gap
         // prints NaN but keeps the 10, so the last value is 10 + (13 - 10) * 2/3 = 12.
         return ema(Values{N, 10, N, 13}, 2);
       },
       {N, 10, N, 12}},
      {"ema n = 0",
       [] {
         return ema(Values{1, 2}, 0);
       },
       {N, N}},
      {"smma passes over NaN",
       [] {
         // The seed is the mean of the first two present values, (1 + 3) / 2 = 2, placed where the
         // second one stands. Then (2 * 1 + 5) / 2 = 3.5.
         return smma(Values{1, N, 3, 5}, 2);
       },
       {N, N, 2, 3.5}},
      {"smma too few present",
       [] {
         // Two present values cannot seed a period of 3, so nothing is ever output.
         return smma(Values{1, N, N, 5}, 3);
       },
       {N, N, N, N}},
      {"wma",
       [] {
         // The newest value weighs most: (1*1 + 2*2 + 3*3) / 6.
         return wma(Values{1, 2, 3}, 3);
       },
       {N, N, 14.0 / 6}},
      {"wma window with NaN",
       [] {
         // Only the two windows holding the NaN are lost; index 3 is already (1*3 + 2*4) / 3 =
         // 11/3.
         return wma(Values{1, N, 3, 4, 5, 6, 7}, 2);
       },
       {N, N, N, 11.0 / 3, 14.0 / 3, 17.0 / 3, 20.0 / 3}},
      {"population stdev",
       [] {
         // The squared deviations from 3 sum to 2 and are divided by n = 2, giving 1; dividing by
         // n - 1 would give the square root of 2.
         return rolling_stdev(Values{2, 4}, 2);
       },
       {N, 1}},
      {"stdev of many windows",
       [] {
         return rolling_stdev(Values{1, 2, 3, 4, 5, 6, 7, 8, 9, 1}, 2);
       },
       {N, .5, .5, .5, .5, .5, .5, .5, .5, 4}},
      {"rsi rising", [&] { return rsi_wilder(rising, 2); }, {N, N, 100, 100, 100}},
      {"rsi flat", [&] { return rsi_wilder(flat, 2); }, {N, N, 50, 50, 50}},
      {"rsi n >= len", [&] { return rsi_wilder(rising, 5); }, {N, N, N, N, N}},
      {"rsi mixed",
       [] {
         // The changes are +1, -1, +1. The seed averages are gain 0.5 and loss 0.5, hence 50;
         // smoothing then gives 0.75 and 0.25, a ratio of 3, hence 75.
         return rsi_wilder(Values{1, 2, 1, 2}, 2);
       },
       {N, N, 50, 100 - 100 / (1.5 / 0.5 + 1)}},
      {"percent_b sd = 0", [] { return percent_b(Values{5}, Values{5}, 2, Values{0}); }, {N}},
      {"percent_b at the upper band", [] { return percent_b(Values{7}, Values{5}, 2, Values{1}); }, {1}},
      {"bandwidth mid = 0", [] { return bollinger_bandwidth(Values{0}, 2, Values{1}); }, {N}},
      {"ppo slow tiny", [] { return ppo_line(Values{1e-13}, Values{1}); }, {N}},
      {"ppo", [] { return ppo_line(Values{10}, Values{11}); }, {10}},
      {"bias negative average",
       [] {
         // With n = 1 the averages are -1 and -2, and a percentage of a negative average is
         // reported as NaN.
         return bias_percent(Values{-1, -2}, 1);
       },
       {N, N}},
      {"bias",
       [] {
         return bias_percent(Values{10, 12}, 2);
       },
       {N, (12 - 11.0) / 11 * 100}},
      {"log clamped",
       [] {
         // Zero, NaN and negatives are all raised to 1e-9 before the logarithm, so the result
         // stays finite.
         return log_clamped(Values{0, N, -3, 1});
       },
       {std::log(1e-9), std::log(1e-9), std::log(1e-9), 0}},
      {"dema",
       [] {
         // Twice the first input less the second: 2*2 - 1 = 3.
         return dema_combine(Values{2, N}, Values{1, 1});
       },
       {3, N}},
      {"tema", [] { return tema_combine(Values{2}, Values{1}, Values{5}); }, {8}},
      {"bands", [] { return band_upper(Values{10}, 2, Values{1.5}); }, {13}},
      {"donchian all highs NaN",
       [] {
         // A full window without any high has -inf as its highest, and that carries through the
         // midline; NaN is kept for windows that are not yet full.
         return donchian_midline(Values{N, N}, Values{1, 2}, 2);
       },
       {N, -kInf}},
      {"donchian",
       [] {
         // Highs and lows skip their NaNs separately: (3 + 1) / 2 = 2, then (5 + 2) / 2 = 3.5.
         return donchian_midline(Values{3, N, 5}, Values{1, 2, N}, 2);
       },
       {N, 2, 3.5}},
      {"window highest skips NaN",
       [] {
         // The 5 is still inside the last window {5, 1, 0}, so it holds through index 4.
         return window_highest(Values{3, N, 5, 1, 0}, 3);
       },
       {N, N, 5, 5, 5}},
      {"window lowest",
       [] {
         return window_lowest(Values{3, N, 5, 1, 0, 9}, 2);
       },
       {N, 3, 5, 1, 0, 0}},
      {"linreg on a line",
       [] {
         // The result is the fitted line's value at the window's last position, which on a
         // straight line is the input itself.
         return linreg_values(Values{1, 3, 5, 7}, 3);
       },
       {N, N, 5, 7}},
      {"linreg non-finite window",
       [] {
         // The infinity spoils the windows ending at indices 1 and 2 only; the fit on {5, 7} is
         // clean again.
         return linreg_values(Values{1, kInf, 5, 7, 9}, 2);
       },
       {N, N, N, 7, 9}},
  };
  for (const auto& c : cases) expect_values(c.run(), c.want, c.what);
}

TEST(Kernels, TrueRangeAndAtr) {
  // A term that needs a missing price is left out. Bar 1 takes 11 - 9 = 2 from the previous close,
  // bar 2 has no high and takes |9 - 11| = 2, and bar 4 follows a missing close and takes 12 - 11
  // = 1.
  const std::vector<Candle> bars = {bar(10, 8, 9), bar(11, 10.5, 11), bar(N, 9, 10), bar(N, N, N), bar(12, 11, 11)};
  const PriceColumns cols = columns(bars);
  expect_values(true_range(cols), {2, 2, 2, N, 1}, "true range");
  // The NaN true range is passed over by the Wilder average.
  expect_values(atr_rma(cols, 2), {N, 2, 2, N, 1.5}, "atr");
  // The arguments after the values are the window's last index and its length, as in
  // window_high_low below.
  EXPECT_DOUBLE_EQ(linreg_endpoint(Values{1, 3, 5, 7}, 3, 4), 7);
  EXPECT_TRUE(std::isnan(linreg_endpoint(Values{1, N, 5}, 2, 3)));
  const auto [hh, ll] = window_high_low(Values{N, N}, Values{N, 4}, 1, 2);
  EXPECT_EQ(hh, -kInf);
  EXPECT_EQ(ll, 4);
  // The distances from the mean 3 are 2, 1 and 3; their sum is not divided by the count.
  EXPECT_DOUBLE_EQ(sum_abs_deviation(Values{1, 2, 6}, 3), 6);
}

// The carried running sum of sma keeps its rounding: ((0.1 + 0.2) + 0.3) - 0.1 is not
// 0.2 + 0.3, and the answers must show the carried value.
TEST(Kernels, SmaCarriesItsRunningSum) {
  const Values v = {0.1, 0.2, 0.3, 0.4};
  const Values got = sma(v, 2);
  const double s2 = ((0.1 + 0.2) + 0.3) - 0.1;
  // If the two sums were equal on this input, the checks below could not tell a carried sum from a
  // fresh one.
  ASSERT_NE(s2, 0.2 + 0.3);
  EXPECT_EQ(got[2], s2 / 2);
  // The newest value is added before the oldest is taken off; the other order may round
  // differently.
  EXPECT_EQ(got[3], ((s2 + 0.4) - 0.2) / 2);
}

// Windows summed side by side must keep each window's own order of additions.
TEST(Kernels, WindowSumsKeepTheirOrder) {
  // Magnitudes run from 1e-8 to 1e8 with mixed signs, so a changed order of additions shows in the
  // last bits. The 33 full windows do not divide evenly into groups of 4 or 8, which leaves a
  // remainder for grouped loops.
  Values v;
  for (int i = 0; i < 37; ++i) v.push_back(std::pow(10.0, (i * 7) % 17 - 8) * (i % 3 ? 1 : -1));
  const Period n = 5;
  const Values got = wma(v, n), sd = rolling_stdev(v, n);
  for (std::size_t i = n - 1; i < v.size(); ++i) {
    double s = 0, m = 0, q = 0;
    // The oldest value has weight 1 and the weights sum to 15. At the first window i - n wraps
    // below zero, and adding k = 1 brings it back to index 0.
    for (Period k = 1; k <= n; ++k) s += static_cast<double>(k) * v[i - n + k];
    EXPECT_EQ(got[i], s / 15.0) << i;
    for (Period k = 0; k < n; ++k) m += v[i + 1 - n + k];
    m /= 5.0;
    // The deviations are summed in a second pass around the finished mean; a formula from the sum
    // of squares would round differently and fail the exact comparison.
    for (Period k = 0; k < n; ++k) q += (v[i + 1 - n + k] - m) * (v[i + 1 - n + k] - m);
    EXPECT_EQ(sd[i], std::sqrt(q / 5.0)) << i;
  }
}

// The one-pass sliding extremes against the plain scan, bit for bit: NaN passed over,
// the later of equal values (+0 and -0) kept, -inf / +inf for windows without values.
TEST(Kernels, SlidingExtremesEqualTheScan) {
  // A fixed seed, used through plain remainders and not a library distribution, gives the same
  // data on every platform.
  std::mt19937_64 g(5);
  // The small pool makes ties and NaNs frequent, even in short windows.
  const double pool[] = {N, 0.0, -0.0, 1.5, -2.0, kInf, -kInf, 7.25, 7.25, 3.0};
  for (const std::size_t len : {1, 2, 7, 64, 301}) {
    Values highs(len), lows(len);
    for (std::size_t i = 0; i < len; ++i) {
      highs[i] = pool[g() % std::size(pool)];
      lows[i] = pool[g() % std::size(pool)];
    }
    // The last two periods give exactly one full window and none at all.
    for (const Period n : {Period{1}, Period{2}, Period{3}, Period{5}, Period{len}, Period{len + 1}}) {
      const Values hh = window_highest(highs, n), ll = window_lowest(lows, n);
      for (std::size_t i = 0; i < len; ++i) {
        // Written as i + 1 < n so that nothing is subtracted from an unsigned value.
        if (i + 1 < n) {
          EXPECT_TRUE(std::isnan(hh[i]) && std::isnan(ll[i]));
          continue;
        }
        const auto [h, l] = window_high_low(highs, lows, i, n);
        // The bytes are compared because == calls +0 and -0 equal and would hide which of the two
        // was kept.
        EXPECT_EQ(std::memcmp(&hh[i], &h, sizeof h), 0) << len << " " << n << " " << i << ": " << hh[i] << " " << h;
        EXPECT_EQ(std::memcmp(&ll[i], &l, sizeof l), 0) << len << " " << n << " " << i << ": " << ll[i] << " " << l;
      }
    }
  }
}

TEST(Params, ReadingRoundsBoundsAndSaturates) {
  // int_param rounds to the nearest whole number, halves up, and never goes below 1: 2.5 gives 3,
  // 0.4 gives 1. truncated_period drops the fraction and may give 0: 5.9 gives 5. NaN lands on
  // each one's lower bound. The last literal is 2^53 + 1, which a double can only hold as 2^53.
  const struct {
    double stored;
    Period as_int, truncated;
  } cases[] = {
      {20, 20, 20},
      {0, 1, 0},
      {-3, 1, 0},
      {2.5, 3, 2},
      {-2.5, 1, 0},
      {2.4999, 2, 2},
      {0.4, 1, 0},
      {0.5, 1, 0},
      {5.9, 6, 5},
      {N, 1, 0},
      {kInf, kMaxPeriod, kMaxPeriod},
      {1e30, kMaxPeriod, kMaxPeriod},
      {18446744073709551616.0, kMaxPeriod, kMaxPeriod},
      {9007199254740993.0, 9007199254740992, 9007199254740992},
  };
  for (const auto& c : cases) {
    const IndicatorParams p = {{"period", c.stored}};
    EXPECT_EQ(int_param(p, "period", 7), c.as_int) << c.stored;
    EXPECT_EQ(truncated_period(c.stored), c.truncated) << c.stored;
  }
  const IndicatorParams p = {{"period", 3}, {"mult", -1.5}};
  // Names must match exactly; another case or a trailing space falls back to the default 7.
  EXPECT_EQ(int_param(p, "Period", 7), 7u);
  EXPECT_EQ(int_param(p, "period ", 7), 7u);
  // Unlike int_param, float_param applies no lower bound here, so a negative multiplier comes back
  // unchanged.
  EXPECT_EQ(float_param(p, "mult", 2), -1.5);
  EXPECT_EQ(float_param(p, "offset", 0.85), 0.85);
  EXPECT_EQ(saturating_add(kMaxPeriod, 1), kMaxPeriod);
  EXPECT_EQ(saturating_add(3, 1), 4u);
}

// Four decimals from 0.1 on, four significant digits below (so that an instrument priced
// in millionths keeps its lines), whole doubles from 2^52 on as they are.
TEST(Series, PointsRoundToFourDecimalsOrDigitsAndSkipNonFinite) {
  // Halves go away from zero: 1.03125 * 10000 = 10312.5 gives 1.0313, and the negative mirrors it.
  // A wanted NaN means that the value must produce no point.
  const struct {
    double value, want;
  } cases[] = {{1.03125, 1.0313},
               {-1.03125, -1.0313},
               {12.34565, 12.3456},  // the product is just below 123456.5
               {0.123456, 0.1235},
               {-0.0999996, -0.1},
               {0.0123456, 0.01235},
               {-0.00005, -0.00005},
               {0.00001234, 0.00001234},
               {0.000012345678, 0.00001235},
               {-0.00000000987654, -0.000000009877},
               {1.8e304, 1.8e304},
               {-1.7e308, -1.7e308},
               {4503599627370497.0, 4503599627370497.0},
               {0.0, 0.0},
               {N, N},
               {kInf, N},
               {-kInf, N},
               {2, 2}};
  std::vector<Candle> bars(std::size(cases));
  Values v;
  for (std::size_t i = 0; i < bars.size(); ++i) {
    // The time encodes the case's index, so a point can be traced to its case even after others
    // were dropped.
    bars[i].time = 100 + static_cast<std::int64_t>(i);
    v.push_back(cases[i].value);
  }
  // Long enough for the vector loops too, with the cases at every lane.
  for (std::size_t shift = 0; shift < 8; ++shift) {
    // The leading bars hold 1.0 and each give a point, which moves the cases one position further
    // along per pass.
    std::vector<Candle> b(shift, Candle{});
    Values x(shift, 1.0);
    for (std::size_t i = 0; i < shift; ++i) b[i].time = static_cast<std::int64_t>(i);
    b.insert(b.end(), bars.begin(), bars.end());
    x.insert(x.end(), v.begin(), v.end());
    const auto points = series_points(b, x);
    // Index of the next expected point; it skips the leading bars and stands still for dropped
    // values.
    std::size_t at = shift;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
      if (std::isnan(cases[i].want)) continue;
      ASSERT_LT(at, points.size());
      EXPECT_EQ(points[at].time, 100 + static_cast<std::int64_t>(i));
      EXPECT_EQ(points[at].value, cases[i].want) << cases[i].value;
      EXPECT_EQ(points[at].color, kNoPointColor);
      ++at;
    }
    // Catches surplus points after the last expected one.
    EXPECT_EQ(at, points.size());
  }
  // Tiny values: four significant digits down to the doubles' smallest normal range.
  const std::pair<double, double> tiny[] = {
      {1.23456e-300, 1.235e-300}, {-9.87654e-250, -9.877e-250}, {5.55555e-30, 5.556e-30}};
  // The comparison is by ratio, since against values near 1e-300 an absolute tolerance would
  // accept almost anything.
  for (const auto& [x, want] : tiny) EXPECT_NEAR(round_point_value(x) / want, 1, 1e-12) << x;
  // The smallest subnormal double comes back unchanged.
  EXPECT_EQ(round_point_value(4.9e-324), 4.9e-324);
  // Shorter of the two lengths.
  EXPECT_EQ(series_points(std::span(bars).first(2), v).size(), 2u);
  EXPECT_EQ(series_points(bars, Values{1}).size(), 1u);
}

// Every build's point loop gives what rounding one value at a time gives, bit for bit, at
// every lane and block position: the common values, those beside the paths' edges (0.1,
// 2^52 / 10000, halves), signed zeros, small and huge values and non-finite ones.
TEST(Series, EveryBuildRoundsAsOneValueAtATime) {
  const double edges[] = {0.1,
                          std::nextafter(0.1, 0.0),
                          450000000000.0,
                          450359962737.0496,
                          4503599627370496.0,
                          1.00005,
                          -1.00005,
                          2.00015,
                          12.34565,
                          -0.0,
                          0.0,
                          -0.00004,
                          0.00001234,
                          1e-300,
                          5e-324,
                          1.7e308,
                          -1.7e308,
                          N,
                          kInf,
                          -kInf,
                          0.99995,
                          -99999.99995,
                          123456789.12345};
  std::mt19937_64 g(11);
  Values v;
  for (int i = 0; i < 4000; ++i) {
    // One value in eight is an edge, one in eight a multiple of 1/20000, where odd numerators such
    // as 20001 (1.00005) lie midway between four-decimal steps. The rest spread over both signs up
    // to about 2^31 in size.
    const int kind = static_cast<int>(g() % 8);
    if (kind == 0) v.push_back(edges[g() % std::size(edges)]);
    else if (kind == 1)
      v.push_back(static_cast<double>(static_cast<std::int64_t>(g() % 2000001) - 1000000) /
                  20000.0);  // halves of the grid
    else v.push_back(std::ldexp(static_cast<double>(g() >> 11) - 4.5e15, static_cast<int>(g() % 40) - 60));
    // Overwrites the value just drawn, so the first 300 of every 500 lie between 50 and 64 and
    // whole blocks can stay on the common path.
    if (i % 500 < 300) v.back() = 50 + static_cast<double>(i % 97) / 7;  // long runs of plain values
    // The halved integers include values like 1234.5, which fall midway in the fourth significant
    // digit once scaled down.
    if (i % 500 >= 400 && i % 500 < 450)  // runs of small values, of each magnitude down to 1e-9, and halves
      v.back() = (i % 3 == 0 ? std::ldexp(static_cast<double>(g() % 20001) - 10000.0, -1)
                             : static_cast<double>(g() % 2000001) - 1000000.0) *
                 std::pow(10.0, -static_cast<double>(g() % 10) - 5);
  }
  std::vector<std::int64_t> times(v.size());
  for (std::size_t i = 0; i < times.size(); ++i) times[i] = 1000 + static_cast<std::int64_t>(i);
  for (const simd::Isa isa : {simd::Isa::baseline, simd::Isa::avx2, simd::Isa::avx512}) {
    // The comparison relies on the enumerators being ordered from the least to the most capable
    // set.
    if (static_cast<int>(isa) > static_cast<int>(simd::best_isa())) continue;  // not on this processor
    // Must stay alive for the whole pass, so that the calls below run under the chosen set.
    const simd::ScopedIsa use(isa);
    // Starting later in the same data puts each value at another lane and block position.
    for (const std::size_t skip : {0, 1, 2, 3, 5, 7, 11, 13}) {
      const auto got = series_points(std::span(times).subspan(skip), std::span(v).subspan(skip));
      std::size_t at = 0;
      for (std::size_t i = skip; i < v.size(); ++i) {
        if (!std::isfinite(v[i])) continue;
        ASSERT_LT(at, got.size());
        const double want = round_point_value(v[i]);
        ASSERT_EQ(got[at].time, times[i]);
        // Compares bytes so that a lost sign on zero counts as a difference; the assertion stops
        // the test at the first mismatch.
        ASSERT_EQ(std::memcmp(&got[at].value, &want, sizeof want), 0)
            << v[i] << ": " << got[at].value << " vs " << want << ", instruction set " << static_cast<int>(isa);
        ASSERT_EQ(got[at].color, kNoPointColor);
        ++at;
      }
      ASSERT_EQ(at, got.size());
    }
  }
}

// Scratch vectors from an arena and from the heap start on a cache line, hold their own
// bytes, and come back to whichever source gave them.
TEST(ScratchMemory, ArraysStartOnACacheLine) {
  // Declared before the vectors so that it outlives them.
  ScratchArena arena;
  for (const bool from_arena : {true, false}) {
    std::vector<ScratchVector<double>> held;
    // Eight doubles fill one 64-byte line, so the sizes lie just below, at and above one and two
    // lines, then far beyond, with a small one again after the large.
    for (const std::size_t n : {1, 2, 7, 8, 9, 15, 16, 17, 10'000, 300'000, 3})
      for (int repeat = 0; repeat < 2; ++repeat) {
        // Ends with each iteration while the vector lives on, so a vector must remember its source
        // and not look up the current one when freed.
        std::optional<ScopedScratch> use;
        if (from_arena) use.emplace(arena);
        // Each vector is filled with its own index.
        held.emplace_back(n, static_cast<double>(held.size()));
        const auto at = reinterpret_cast<std::uintptr_t>(held.back().data());
        EXPECT_EQ(at % 64, 0u) << n << (from_arena ? " from the arena" : " from the heap");
      }
    // Checked only after all vectors exist, so that overlapping storage shows up as another
    // vector's number.
    for (std::size_t k = 0; k < held.size(); ++k)
      for (const double x : held[k]) ASSERT_EQ(x, static_cast<double>(k));
    // The vectors must give up their memory before the arena is reset and can hand it out again.
    held.clear();
    arena.reset();
  }
}
