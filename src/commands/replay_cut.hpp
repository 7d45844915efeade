#pragma once
// The bar-replay cut of the analytics commands: with n bars and cutoffIndex c, the first
// min(c, n - 1) + 1 bars; all of them without a cut. Never copies the series.

#include <cstdint>
#include <optional>
#include <span>

#include "market/candle.hpp"
#include "state/command_args.hpp"

namespace quorvel {

// "cutoffIndex": absent or null is none; otherwise a non-negative JSON integer.
std::optional<std::uint64_t> read_cutoff_index(const CommandArgs& args);

std::span<const Candle> replay_cut(std::span<const Candle> candles, std::optional<std::uint64_t> cutoff);

}  // namespace quorvel
