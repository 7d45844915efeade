#pragma once

#include <cstdint>
#include <string_view>

#include "market/china_time.hpp"

namespace quorvel {

// Whether stored daily history ending at last_date_ms may be answered without fetching:
// its China date is today, or at least the last weekday before today. For "backward"
// only a bar of today counts from 15:05 China time on a weekday.
bool is_cache_fresh(std::int64_t last_date_ms, std::int64_t now_ms, std::string_view adjust);

}  // namespace quorvel
