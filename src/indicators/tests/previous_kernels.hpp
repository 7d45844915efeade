/*
 * Declares a second set of kernels in a nested namespace, so that a test can run them beside the
 * engine's own functions of the same names. They take the engine's input types and return its
 * result types, so two results can be compared element by element with no conversion. The calls
 * share no state through this interface: inputs are passed by const reference or as views, and
 * each result is returned by value.
 */
#pragma once
// The kernels as they were before they ran several windows or bars at once, kept as the
// reference that the faster ones must match bit for bit.

#include <utility>

#include "indicators/line_oscillators.hpp"
#include "indicators/price_columns.hpp"
#include "indicators/series.hpp"
#include "indicators/value_array.hpp"
#include "indicators/volume_trend.hpp"

namespace quorvel::indicators::previous {

// ValuesView does not own its elements, so the array behind it must outlive the call.
Values sma(ValuesView values, Period n);
Values ema(ValuesView values, Period n);
Values smma(ValuesView values, Period n);
Values wma(ValuesView values, Period n);
Values rolling_stdev(ValuesView values, Period n);
Values window_highest(ValuesView values, Period n);
Values window_lowest(ValuesView values, Period n);
Values linreg_values(ValuesView values, Period n);
Values typical_price(const PriceColumns& b);
Values true_range(const PriceColumns& bars);
Values rsi_wilder(ValuesView values, Period n);
Values alma_values(ValuesView closes, Period w, double offset, double sigma);
Values kama_values(ValuesView closes, Period n, Period fast, Period slow);
Values vwma_values(const PriceColumns& bars, Period n);
Values vwap_values(const PriceColumns& bars);
TwoLines stoch_rsi_lines(ValuesView closes, Period rsi_period, Period stoch_period, Period k, Period d);
Values cci_values(const PriceColumns& bars, Period n);
Values mom_values(ValuesView closes, Period n);
Values roc_values(ValuesView closes, Period n);
Values uo_values(const PriceColumns& bars, Period p1, Period p2, Period p3);
AroonLines aroon_lines(const PriceColumns& bars, Period n);
Values obv_values(const PriceColumns& bars);
Values ad_values(const PriceColumns& bars);
Values cmf_values(const PriceColumns& bars, Period n);
Values mfi_values(const PriceColumns& bars, Period n);
VrLines vr_lines(const PriceColumns& bars, Period n, Period ma);
AdxLines adx_lines(const PriceColumns& bars, Period n);
Values chop_values(const PriceColumns& bars, Period n);
// Both spans are views of the caller's storage, which must stay alive until the call returns.
SeriesPoints series_points(std::span<const Candle> candles, std::span<const double> values);
// SUPERTREND's two lines, up and down.
std::pair<SeriesPoints, SeriesPoints> supertrend_lines(const PriceColumns& b, Period p, double m);

}  // namespace quorvel::indicators::previous
