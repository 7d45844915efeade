/*
 * Reads the optional replay cutoff from the arguments and narrows a bar series to a view that ends
 * at that bar.
 */
#include "commands/replay_cut.hpp"

#include <algorithm>

namespace quorvel {

std::optional<std::uint64_t> read_cutoff_index(const CommandArgs& args) {
  return args.optional("cutoffIndex", [](const decode::Json& v) { return decode::as_u64(v, "usize"); });
}

std::span<const Candle> replay_cut(std::span<const Candle> candles, std::optional<std::uint64_t> cutoff) {
  if (!cutoff || candles.empty()) return candles;
  // With 5 bars, cutoff 2 gives 3 bars and cutoff 9 is clamped to 4, giving all 5. The empty test
  // above keeps size() - 1 from wrapping, and clamping first keeps the + 1 from overflowing.
  const std::uint64_t last = std::min<std::uint64_t>(*cutoff, candles.size() - 1);
  return candles.first(static_cast<std::size_t>(last) + 1);
}

}  // namespace quorvel
