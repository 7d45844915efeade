/*
 * Sorts instrument codes into markets by their suffix and gives the US Eastern clock offset. Each
 * test normalizes the code itself, so callers can pass it as typed. The offset is worked out from
 * the daylight-time rule for the instant's year, without a time zone database.
 */
#include "market/market.hpp"

#include <date/date.h>

#include "market/china_time.hpp"
#include "util/text.hpp"

namespace quorvel {

namespace {

bool ends_with_any(std::string_view s, std::initializer_list<std::string_view> suffixes) {
  for (auto suffix : suffixes)
    if (s.ends_with(suffix)) return true;
  return false;
}

}  // namespace

std::string_view market_scope_name(Market m) {
  // Indexed by the enum's value, so the order must follow Market, and a new market needs a name
  // here.
  static constexpr std::string_view names[] = {"cn", "hk", "us", "crypto", "fx", "metal", "unknown"};
  return names[static_cast<int>(m)];
}

std::string normalize_code(std::string_view code) { return ascii_upper(trim_ws(code)); }

Market classify_market(std::string_view code) {
  const std::string c = normalize_code(code);
  if (c.ends_with(".CRYPTO")) return Market::Crypto;
  if (c.ends_with(".FX")) return Market::Fx;
  if (c.ends_with(".METAL")) return Market::Metal;
  if (ends_with_any(c, {".SH", ".SZ", ".BJ"})) return Market::Cn;
  if (c.size() < 3) return Market::Other;
  if (c.ends_with(".HK")) return Market::Hk;
  if (c.ends_with(".US")) return Market::Us;
  // A code with no known suffix, an empty one included, ends up here.
  return Market::Other;
}

bool is_crypto_code(std::string_view code) { return normalize_code(code).ends_with(".CRYPTO"); }
bool is_fx_code(std::string_view code) { return normalize_code(code).ends_with(".FX"); }
// The normalized string is a temporary that lives until the end of the full expression, so the
// view passed on stays valid during the call.
bool is_fx_or_metal_code(std::string_view code) { return ends_with_any(normalize_code(code), {".FX", ".METAL"}); }
bool is_cn_code(std::string_view code) { return ends_with_any(normalize_code(code), {".SH", ".SZ", ".BJ"}); }

bool is_fund_code(std::string_view code) {
  const std::string c = normalize_code(code);
  // The split is at the first dot and the rest must match as a whole: "510300.SH" passes with the
  // prefix "510300", while "5.1.SH" has the suffix "1.SH" and fails. A code without a dot is no
  // fund.
  const auto dot = c.find('.');
  if (dot == std::string::npos) return false;
  const std::string_view prefix = std::string_view(c).substr(0, dot);
  const std::string_view suffix = std::string_view(c).substr(dot + 1);
  if (suffix == "OF") return true;
  if (suffix == "SH" || suffix == "SSE") return prefix.starts_with('5');
  if (suffix == "SZ" || suffix == "SZSE")
    return prefix.starts_with("15") || prefix.starts_with("16") || prefix.starts_with("18");
  return false;
}

std::int64_t us_eastern_offset_secs(std::int64_t unix_secs) {
  using namespace date;
  const sys_days utc_day{days(floor_div(unix_secs, SECS_PER_DAY))};
  // The UTC year can differ from the local one for a few hours at New Year. That does no harm, as
  // both switches lie months away and the answer is -5 h either way.
  const year y = year_month_day(utc_day).year();
  // 02:00 EST (07:00 UTC) on the second Sunday of March; 02:00 EDT (06:00 UTC) on the first Sunday of November.
  const std::int64_t start = sys_days(y / March / Sunday[2]).time_since_epoch().count() * SECS_PER_DAY + 7 * 3600;
  const std::int64_t end = sys_days(y / November / Sunday[1]).time_since_epoch().count() * SECS_PER_DAY + 6 * 3600;
  // The start is included and the end is not: the second before the November switch still gives -4
  // h, the switch itself -5 h.
  return unix_secs >= start && unix_secs < end ? -4 * 3600 : -5 * 3600;
}

}  // namespace quorvel
