#pragma once
// Squeeze momentum and the volatility histogram: SQZMOM, VIX_FIX.

#include <span>

#include "indicators/kind_input.hpp"

namespace quorvel::indicators {

struct SqueezeInputs {
  Values basis, dev;        // Bollinger: sma and rolling_stdev of the close over B bars
  Values kc_mid, range_ma;  // Keltner: sma of the close and of the true range over K bars
  Values momentum;          // regression of the momentum source over K bars
};
SqueezeInputs squeeze_inputs(const PriceColumns& bars, Period bb_len, Period kc_len);

// The histogram at its bars: a point at every bar of a finite momentum, the colour an
// index of kSqueezeHistogramColors.
BarValues sqzmom_histogram_bars(Values momentum, const BarTimes& times);
// The squeeze dots: value 0 at every bar where all four inputs are finite, the colour an
// index of kSqueezeDotColors.
BarValues squeeze_dot_bars(const SqueezeInputs& s, double mult, const BarTimes& times);

inline constexpr std::string_view kSqueezeHistogramColors[] = {"#22c55e", "#089981", "#f23645", "#881337"};
inline constexpr std::string_view kSqueezeDotColors[] = {"#131722", "#787b86", "#2962ff"};

struct VixFixInputs {
  Values wvf, mid, sd;
};
VixFixInputs vix_fix_inputs(const PriceColumns& bars, Period lookback, Period bb_len);
// The histogram at its bars, a point at every bar of a finite value; colour indexes: 0
// "#22c55e" (at or above the band), 1 "#787b86".
BarValues vix_fix_histogram_bars(VixFixInputs v, double mult, const BarTimes& times);
inline constexpr std::string_view kVixFixColors[] = {"#22c55e", "#787b86"};

SeriesList sqzmom_kind(const KindInput& in);
SeriesList vix_fix_kind(const KindInput& in);

}  // namespace quorvel::indicators
