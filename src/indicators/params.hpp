#pragma once
// Reading indicator parameters. Periods are unsigned 64-bit; conversions from doubles
// saturate instead of overflowing.

#include <cstdint>
#include <string_view>

#include "indicators/indicator_types.hpp"

namespace quorvel::indicators {

using Period = std::uint64_t;
inline constexpr Period kMaxPeriod = UINT64_MAX;

// Rounded half away from zero, at least 1 (NaN gives 1), saturating at 2^64 - 1;
// `fallback` when the name is absent.
Period int_param(const IndicatorParams& params, std::string_view name, Period fallback);
// The stored number unchanged, or `fallback` when the name is absent.
double float_param(const IndicatorParams& params, std::string_view name, double fallback);

// Multipliers, percents and steps that scale prices are held to at most this magnitude,
// so that no finite price of a chart makes a line overflow (a band a million deviations
// wide is off any chart already).
inline constexpr double kMaxPriceFactor = 1e6;
// float_param held to [-kMaxPriceFactor, kMaxPriceFactor]; NaN stays NaN.
double price_factor_param(const IndicatorParams& params, std::string_view name, double fallback);

// Truncation toward zero with no lower bound: below 1 or NaN gives 0; saturating.
Period truncated_period(double x);

// a + b, or the largest period when the sum would wrap.
inline Period saturating_add(Period a, Period b) { return a > kMaxPeriod - b ? kMaxPeriod : a + b; }

}  // namespace quorvel::indicators
