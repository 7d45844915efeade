#pragma once
// China time: a fixed offset of UTC+8, no daylight saving, holidays not modelled.

#include <cstdint>
#include <optional>

#include <date/date.h>

namespace quorvel {

inline constexpr std::int64_t CHINA_OFFSET_SECS = 28'800;
inline constexpr std::int64_t SECS_PER_DAY = 86'400;

// The UTC wall clock in Unix milliseconds. Time rules take `now_ms` as a parameter
// defaulted to this, so tests can decide at exact instants.
std::int64_t unix_now_ms();

// Floor division (rounds towards negative infinity).
constexpr std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  const std::int64_t q = a / b;
  return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

// The China-time calendar date of an instant; none when it lies outside the calendar's
// range (years -32767 to 32767).
std::optional<date::sys_days> china_day_of_secs(std::int64_t unix_secs);
// Milliseconds are floored to whole seconds first.
std::optional<date::sys_days> china_day_of_ms(std::int64_t unix_ms);
// Seconds since 00:00 China time of the instant's day (0 ... 86399).
std::int64_t china_secs_of_day(std::int64_t unix_secs);
// Unix seconds of 00:00 China time on `day` (16:00 UTC of the day before).
std::int64_t china_midnight_secs(date::sys_days day);

}  // namespace quorvel
