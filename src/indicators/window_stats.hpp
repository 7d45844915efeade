#pragma once
// Statistics of sliding windows: deviation, extremes, regression.

#include <span>
#include <utility>
#include <vector>

#include "indicators/value_array.hpp"

namespace quorvel::indicators {

// Whether a window whose values spread over `spread` holds more than rounding noise: a
// window that is flat in exact arithmetic can keep a residue of a few units in the last
// place of its values (a carried running sum, an average that wobbles), so a spread at
// or below kFlatShare of the window's largest magnitude `scale` counts as flat, and so
// does a window of zeros.
inline constexpr double kFlatShare = 1e-10;
inline bool spread_above_noise(double spread, double scale) { return spread > kFlatShare * scale && scale > 0; }

// Population standard deviation of each window, two passes per window, afresh.
Values rolling_stdev(ValuesView values, Period n);

struct MeanAndDeviation {
  Values mean, deviation;
};
// {sma(values, n), rolling_stdev(values, n)}, bit for bit; where the values have no gap
// after their warm-up, sma's carried sum is worked out beside the deviations.
MeanAndDeviation sma_and_stdev(ValuesView values, Period n);

struct MeanDeviationAndMean {
  Values mean, deviation, other_mean;
};
// sma_and_stdev(values, n) and sma(other, n) (of other's first values.size()), bit for
// bit; other's carried sum runs beside the first one where neither has a gap.
MeanDeviationAndMean sma_stdev_and_sma(ValuesView values, ValuesView other, Period n);

// Sum of |x - mean| over the window, oldest first, from 0.
double sum_abs_deviation(ValuesView window, double mean);

// Highest high and lowest low of the window of n bars ending at bar i, passing over
// NaN (-inf / +inf when the window holds none). A single scan.
std::pair<double, double> window_high_low(ValuesView highs, ValuesView lows, std::size_t i, Period n);

// The same extremes for every window end i >= n - 1 in one pass; NaN before.
Values window_highest(ValuesView values, Period n);
Values window_lowest(ValuesView values, Period n);

// (highest high + lowest low) * 0.5 of each window.
Values donchian_midline(ValuesView highs, ValuesView lows, Period n);
// donchian_midline for each n of `periods` (at most four share their extremes' passes).
std::vector<Values> donchian_midlines(ValuesView highs, ValuesView lows, std::span<const Period> periods);

// Value at bar i of the least-squares line through the window of n >= 2 values ending
// at i; NaN when the window holds a non-finite value.
double linreg_endpoint(ValuesView values, std::size_t i, Period n);
// linreg_endpoint for every bar from n - 1 on (n >= 2); NaN before.
Values linreg_values(ValuesView values, Period n);

}  // namespace quorvel::indicators
