#include "monitor/monitor_schedule.hpp"

#include <date/date.h>

#include "market/china_time.hpp"

namespace quorvel {

std::chrono::seconds next_interval(std::int64_t now_ms) {
  const auto day = china_day_of_ms(now_ms);
  if (!day) return MONITOR_IDLE_INTERVAL;
  const date::weekday wd{*day};
  if (wd == date::Saturday || wd == date::Sunday) return MONITOR_IDLE_INTERVAL;
  const std::int64_t minute = china_secs_of_day(floor_div(now_ms, 1000)) / 60;
  const bool morning = minute >= 9 * 60 + 15 && minute <= 11 * 60 + 35;
  const bool afternoon = minute >= 12 * 60 + 55 && minute <= 15 * 60 + 5;
  return morning || afternoon ? MONITOR_TRADING_INTERVAL : MONITOR_IDLE_INTERVAL;
}

}  // namespace quorvel
