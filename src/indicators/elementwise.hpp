#pragma once
// Element-wise combinations of price columns and value arrays of equal length.

#include <span>
#include <vector>

#include "indicators/price_columns.hpp"
#include "indicators/value_array.hpp"

namespace quorvel::indicators {

Values typical_price(const PriceColumns& bars);                    // ((high + low) + close) / 3
Values median_price(const PriceColumns& bars);                     // (high + low) * 0.5
Values log_clamped(ValuesView values);                             // ln(max(v, 1e-9)), NaN giving ln(1e-9)
Values dema_combine(ValuesView a, ValuesView b);                   // (a + a) - b
Values tema_combine(ValuesView a, ValuesView b, ValuesView c);     // ((3a) - (3b)) + c
Values band_upper(ValuesView mid, double k, ValuesView sd);        // (k * sd) + mid
void midpoints_into(double* a, const double* b, std::size_t len);  // a = (a + b) * 0.5, in place
// upper = mid * up and lower = mid * down per element.
void scaled_pair(const double* mid, double up, double down, std::size_t len, double* upper, double* lower);
Values band_lower(ValuesView mid, double k, ValuesView sd);  // mid - (k * sd)
// (close - (mid - k * sd)) / ((k + k) * sd) where that width is above 1e-12.
Values percent_b(ValuesView closes, ValuesView mid, double k, ValuesView sd);
// ((k + k) * sd) / mid where mid > 0.
Values bollinger_bandwidth(ValuesView mid, double k, ValuesView sd);
// ((fast - slow) / slow) * 100 where |slow| > 1e-12.
Values ppo_line(ValuesView slow, ValuesView fast);
// ((close - avg) / avg) * 100 with avg the n-bar sma, where avg > 1e-12.
Values bias_percent(ValuesView closes, Period n);
// bias_percent for each n of `periods`, their averages made side by side (sma_each).
std::vector<Values> bias_each(ValuesView closes, std::span<const Period> periods);

}  // namespace quorvel::indicators
