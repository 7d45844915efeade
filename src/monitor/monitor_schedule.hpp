#pragma once
// How long the market monitor waits between two polls, by China time (UTC+8).

#include <chrono>
#include <cstdint>

namespace quorvel {

inline constexpr std::chrono::seconds MONITOR_TRADING_INTERVAL{15};
inline constexpr std::chrono::seconds MONITOR_IDLE_INTERVAL{120};
inline constexpr std::chrono::seconds MONITOR_START_DELAY{3};

// 15 s on a weekday from 09:15 to 11:35 and from 12:55 to 15:05 (both end minutes
// included), else 120 s. Saturdays and Sundays are idle; holidays are not known.
std::chrono::seconds next_interval(std::int64_t now_ms);

}  // namespace quorvel
