#pragma once
// Calendar buckets of the daily-type timeframes, keyed on China-time dates.

#include <cstdint>
#include <optional>
#include <string_view>

#include <date/date.h>

namespace quorvel {

enum class CalendarPeriod { Day, IsoWeek, Month, Quarter, HalfYear, Year };

// "1w", "1M", "3M", "6M", "12M"; none for "1d", intraday and unknown texts.
std::optional<CalendarPeriod> aggregated_period(std::string_view timeframe);

// Equal for two days exactly when they fall into the same period.
std::int64_t period_key(CalendarPeriod period, date::sys_days day);

}  // namespace quorvel
