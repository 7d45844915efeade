#pragma once
// Value arrays: one double per bar, NaN where a bar has no value.

#include <cmath>
#include <cstddef>
#include <limits>
#include <span>
#include <vector>

#include "indicators/params.hpp"
#include "indicators/scratch_arena.hpp"
#include "indicators/values.hpp"

namespace quorvel::indicators {

static_assert(sizeof(Period) == sizeof(std::size_t), "periods index arrays directly");

using ValuesView = std::span<const double>;

inline constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
inline constexpr double kInf = std::numeric_limits<double>::infinity();

inline Values nan_values(std::size_t len) { return Values(len, kNaN); }
// NaN for the first `lead` elements and the rest unset, for a kernel that writes each later
// one: a pass over memory less than nan_values.
inline Values nan_lead(std::size_t len, std::size_t lead) {
  Values v(len);
  for (std::size_t i = 0; i < lead && i < len; ++i) v[i] = kNaN;
  return v;
}

// True when a window of n elements never fits in len (n = 0 wraps to the largest value).
inline bool window_too_long(Period n, std::size_t len) { return n - 1 >= len; }

// Maximum and minimum that pass over NaN: only two NaN operands give NaN.
inline double nan_max(double a, double b) {
  if (std::isnan(a)) return b;
  if (std::isnan(b)) return a;
  return a < b ? b : a;
}
inline double nan_min(double a, double b) {
  if (std::isnan(a)) return b;
  if (std::isnan(b)) return a;
  return b < a ? b : a;
}

}  // namespace quorvel::indicators
