#include "market/cache_freshness.hpp"

namespace quorvel {

namespace {
constexpr std::int64_t kBackwardCutoffSecs = 15 * 3600 + 5 * 60;
}  // namespace

bool is_cache_fresh(std::int64_t last_date_ms, std::int64_t now_ms, std::string_view adjust) {
  const auto bar_day = china_day_of_ms(last_date_ms);
  const auto today = china_day_of_ms(now_ms);
  if (!bar_day || !today) return false;
  if (*bar_day >= *today) return true;
  const date::weekday wd{*today};
  const bool weekday = wd != date::Saturday && wd != date::Sunday;
  if (adjust == "backward" && weekday && china_secs_of_day(floor_div(now_ms, 1000)) >= kBackwardCutoffSecs)
    return false;
  int back = 1;
  if (wd == date::Monday) back = 3;
  else if (wd == date::Sunday) back = 2;
  return *bar_day >= *today - date::days(back);
}

}  // namespace quorvel
