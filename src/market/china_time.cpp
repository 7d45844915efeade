/*
 * Maps Unix instants to China-time days and back by adding or taking off the fixed offset and
 * counting whole days. Days are floored rather than truncated, so instants before 1970 also land
 * on the right date.
 */
#include "market/china_time.hpp"

#include <chrono>
#include <limits>

namespace quorvel {

namespace {

constexpr std::int64_t kFirstDay = date::sys_days(date::year::min() / date::January / 1).time_since_epoch().count();
constexpr std::int64_t kLastDay = date::sys_days(date::year::max() / date::December / 31).time_since_epoch().count();

}  // namespace

std::int64_t unix_now_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::optional<date::sys_days> china_day_of_secs(std::int64_t unix_secs) {
  // Keeps the addition below from overflowing.
  if (unix_secs > std::numeric_limits<std::int64_t>::max() - CHINA_OFFSET_SECS) return std::nullopt;
  const std::int64_t day = floor_div(unix_secs + CHINA_OFFSET_SECS, SECS_PER_DAY);
  // Checked before the cast to int, which then cannot lose digits.
  if (day < kFirstDay || day > kLastDay) return std::nullopt;
  return date::sys_days(date::days(static_cast<int>(day)));
}

std::optional<date::sys_days> china_day_of_ms(std::int64_t unix_ms) {
  return china_day_of_secs(floor_div(unix_ms, 1000));
}

std::int64_t china_secs_of_day(std::int64_t unix_secs) {
  // The inner remainder can be negative, so a full day is added: -1 gives 115199, then 28799,
  // which is 07:59:59.
  const std::int64_t r = (unix_secs % SECS_PER_DAY + SECS_PER_DAY + CHINA_OFFSET_SECS) % SECS_PER_DAY;
  return r;
}

std::int64_t china_midnight_secs(date::sys_days day) {
  return static_cast<std::int64_t>(day.time_since_epoch().count()) * SECS_PER_DAY - CHINA_OFFSET_SECS;
}

}  // namespace quorvel
