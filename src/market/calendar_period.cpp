#include "market/calendar_period.hpp"

#include <date/iso_week.h>

namespace quorvel {

std::optional<CalendarPeriod> aggregated_period(std::string_view timeframe) {
  if (timeframe == "1w") return CalendarPeriod::IsoWeek;
  if (timeframe == "1M") return CalendarPeriod::Month;
  if (timeframe == "3M") return CalendarPeriod::Quarter;
  if (timeframe == "6M") return CalendarPeriod::HalfYear;
  if (timeframe == "12M") return CalendarPeriod::Year;
  return std::nullopt;
}

std::int64_t period_key(CalendarPeriod period, date::sys_days day) {
  if (period == CalendarPeriod::Day) return day.time_since_epoch().count();
  if (period == CalendarPeriod::IsoWeek) {
    const iso_week::year_weeknum_weekday iso{day};
    return static_cast<std::int64_t>(static_cast<int>(iso.year())) * 100 + static_cast<unsigned>(iso.weeknum());
  }
  const date::year_month_day ymd{day};
  const std::int64_t y = static_cast<int>(ymd.year());
  const std::int64_t m = static_cast<unsigned>(ymd.month());  // 1 ... 12
  switch (period) {
    case CalendarPeriod::Month: return y * 100 + m;
    case CalendarPeriod::Quarter: return y * 100 + (m - 1) / 3 + 1;
    case CalendarPeriod::HalfYear: return y * 100 + (m - 1) / 6 + 1;
    default: return y;
  }
}

}  // namespace quorvel
