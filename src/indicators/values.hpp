#pragma once
// The array type of values: one double per bar.

#include "indicators/scratch_arena.hpp"

namespace quorvel::indicators {

// Values(n) and resize(n) leave the new elements unset (every kernel writes an element
// before it reads it: zeroing them first would cost a pass over memory per array); ask
// for Values(n, 0.0) or nan_values(n) where a start value is meant.
template <>
inline constexpr bool kLeftUnset<double> = true;

using Values = ScratchVector<double>;

}  // namespace quorvel::indicators
