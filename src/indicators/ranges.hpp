#pragma once
// True range, Wilder's average true range and RSI.

#include "indicators/price_columns.hpp"
#include "indicators/value_array.hpp"

namespace quorvel::indicators {

// high - low at bar 0; later the largest of high - low, |high - prev close| and
// |low - prev close|, passing over NaN. Needs at least one bar.
Values true_range(const PriceColumns& bars);
// smma of the true range.
Values atr_rma(const PriceColumns& bars, Period n);
// RSI with Wilder averages of gains and losses; the first value at bar n.
Values rsi_wilder(ValuesView values, Period n);

}  // namespace quorvel::indicators
