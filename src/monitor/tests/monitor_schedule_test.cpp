/*
 * Checks the wait between polls as a pure function of a Unix time in milliseconds, using a table
 * of instants on both sides of each boundary. The last minute of a session counts in full:
 * 11:35:59 still gives 15 seconds, 11:36:00 gives 120.
 */
#include <gtest/gtest.h>

#include "market/tests/china_instant.hpp"
#include "monitor/monitor_schedule.hpp"

using namespace quorvel;
using quorvel::testing::china_ms;

TEST(NextInterval, TradingMinutesOfChinaWeekdaysPollEvery15sElse120s) {
  // 2024-03-04 is a Monday, 2024-03-01 a Friday.
  const std::int64_t friday_17h_utc =
      (static_cast<std::int64_t>(date::sys_days(date::year(2024) / 3 / 1).time_since_epoch().count()) * 86400 +
       17 * 3600) *
      1000;
  // The text in what names the failing row in the test output.
  struct Case {
    const char* what;
    std::int64_t at;
    int secs;
  } cases[] = {
      {"09:14:59", china_ms(2024, 3, 4, 9, 14, 59), 120},
      {"09:15:00", china_ms(2024, 3, 4, 9, 15, 0), 15},
      {"10:00", china_ms(2024, 3, 4, 10, 0), 15},
      {"11:35:59", china_ms(2024, 3, 4, 11, 35, 59), 15},
      {"11:36:00", china_ms(2024, 3, 4, 11, 36, 0), 120},
      {"12:54:59", china_ms(2024, 3, 4, 12, 54, 59), 120},
      {"12:55:00", china_ms(2024, 3, 4, 12, 55, 0), 15},
      {"15:05:59", china_ms(2024, 3, 4, 15, 5, 59), 15},
      {"15:06:00", china_ms(2024, 3, 4, 15, 6, 0), 120},
      {"00:00", china_ms(2024, 3, 4, 0, 0), 120},
      {"Friday 14:00", china_ms(2024, 3, 1, 14, 0), 15},
      {"Saturday 10:00", china_ms(2024, 3, 2, 10, 0), 120},
      {"Sunday 10:00", china_ms(2024, 3, 3, 10, 0), 120},
      // Friday 17:00 UTC is Saturday 01:00 in China: the China date decides.
      {"Friday 17:00 UTC", friday_17h_utc, 120},
      {"Sunday 18:00 UTC is Monday 02:00", china_ms(2024, 3, 4, 2, 0), 120},
      {"a Wednesday before 1970", china_ms(1969, 12, 31, 10, 0), 15},
  };
  for (const auto& c : cases) EXPECT_EQ(next_interval(c.at), std::chrono::seconds(c.secs)) << c.what;
  // Confirms the instant computed by hand in UTC: 17:00 plus eight hours is 01:00 on Saturday 2
  // March in China.
  EXPECT_EQ(friday_17h_utc, china_ms(2024, 3, 2, 1, 0));
}
