#pragma once
// A series held as one value per bar, the form the lines are made in: whoever writes the
// series makes its points while writing, from the bar times every series of a call shares.

#include <cstdint>
#include <memory>

#include "indicators/scratch_arena.hpp"
#include "indicators/values.hpp"

namespace quorvel::indicators {

// The time of every bar of a call, shared by its series.
using BarTimes = std::shared_ptr<const ScratchVector<std::int64_t>>;

// Room for the times of `bars` bars, in scratch memory when a scratch arena is active (so
// for as long as it is).
inline std::shared_ptr<ScratchVector<std::int64_t>> make_bar_times(std::size_t bars) {
  using Times = ScratchVector<std::int64_t>;
  return std::allocate_shared<Times>(ScratchAllocator<Times>{}, bars);
}

// The points of a series: one at each bar i < values.size() whose value is finite, at time
// (*times)[i], with the value round_point_value(values[i]) and, when `colors` is not empty,
// the point colour colors[i] (an index into the series' point colours).
struct BarValues {
  BarTimes times;
  Values values;
  ScratchVector<std::uint8_t> colors;
};

}  // namespace quorvel::indicators
