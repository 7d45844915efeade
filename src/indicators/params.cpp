#include "indicators/params.hpp"

#include <cmath>

namespace quorvel::indicators {
namespace {

constexpr double kTwoPow64 = 18446744073709551616.0;

// x is a whole number >= 0 (or +inf).
Period saturate(double x) {
  if (x >= kTwoPow64) return kMaxPeriod;
  return static_cast<Period>(x);
}

}  // namespace

Period int_param(const IndicatorParams& params, std::string_view name, Period fallback) {
  const auto it = params.find(name);
  if (it == params.end()) return fallback;
  double x = std::round(it->second);
  if (!(x >= 1.0)) x = 1.0;
  return saturate(x);
}

double float_param(const IndicatorParams& params, std::string_view name, double fallback) {
  const auto it = params.find(name);
  return it == params.end() ? fallback : it->second;
}

double price_factor_param(const IndicatorParams& params, std::string_view name, double fallback) {
  const double x = float_param(params, name, fallback);
  if (x > kMaxPriceFactor) return kMaxPriceFactor;
  if (x < -kMaxPriceFactor) return -kMaxPriceFactor;
  return x;
}

Period truncated_period(double x) {
  if (!(x >= 1.0)) return 0;
  return saturate(std::trunc(x));
}

}  // namespace quorvel::indicators
