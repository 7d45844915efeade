#pragma once
// Volume by price row over the bars of a time range, with point of control and value area.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "market/candle.hpp"

namespace quorvel {

struct VolumeProfileBin {
  double price_low = 0;
  double price_high = 0;
  double price_mid = 0;
  double up_volume = 0;
  double down_volume = 0;
  double total_volume = 0;
};

struct VolumeProfile {
  std::vector<VolumeProfileBin> bins;  // lowest price first
  double poc_price = 0;
  double poc_volume = 0;
  double vah_price = 0;
  double val_price = 0;
  double total_volume = 0;
  double min_price = 0;
  double max_price = 0;
};

inline constexpr std::size_t kDefaultProfileRows = 24;
inline constexpr std::size_t kMinProfileRows = 4;
inline constexpr std::size_t kMaxProfileRows = 120;

// Rows for a requested count: 24 when absent, else clamped to 4..120.
std::size_t profile_rows(std::optional<std::uint64_t> requested);

// Profile of the candles (ascending by time) whose time lies between a and b, both ends
// included, in either order. None when the range holds no candle or its lowest low or
// highest high is not finite. rows must be at least 1.
std::optional<VolumeProfile> compute_volume_profile(std::span<const Candle> candles, std::int64_t a, std::int64_t b,
                                                    std::size_t rows);

}  // namespace quorvel
