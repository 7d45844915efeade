#pragma once
// Exact instants written as China wall-clock times, for time-rule tests.

#include <cstdint>

#include <date/date.h>

namespace quorvel::testing {

// Unix milliseconds of y-m-d hh:mm:ss China time (UTC+8).
inline std::int64_t china_ms(int y, unsigned m, unsigned d, int hh = 0, int mm = 0, int ss = 0) {
  const auto day = date::sys_days(date::year(y) / m / d).time_since_epoch().count();
  return (static_cast<std::int64_t>(day) * 86400 + hh * 3600 + mm * 60 + ss - 28800) * 1000;
}

}  // namespace quorvel::testing
