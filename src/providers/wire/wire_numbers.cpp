#include "providers/wire/wire_numbers.hpp"

#include <cmath>
#include <limits>

#include <date/date.h>

#include "market/china_time.hpp"

namespace quorvel::wire {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Reads 1..max_digits digits at s[i]; advances i.
std::optional<int> read_digits(std::string_view s, std::size_t& i, std::size_t max_digits) {
  const std::size_t start = i;
  long v = 0;
  while (i < s.size() && is_digit(s[i]) && i - start < max_digits) {
    v = v * 10 + (s[i] - '0');
    ++i;
  }
  if (i == start) return std::nullopt;
  return static_cast<int>(v);
}

std::optional<std::int64_t> civil_ms(int y, int m, int d, int hh, int mm, int ss) {
  if (y < -32767 || y > 32767 || m < 1 || m > 12 || d < 1 || d > 31) return std::nullopt;
  if (hh < 0 || hh > 23 || mm < 0 || mm > 59 || ss < 0 || ss > 59) return std::nullopt;
  const date::year_month_day ymd{date::year(y), date::month(static_cast<unsigned>(m)),
                                 date::day(static_cast<unsigned>(d))};
  if (!ymd.ok()) return std::nullopt;
  const std::int64_t days = date::sys_days(ymd).time_since_epoch().count();
  return (days * SECS_PER_DAY + hh * 3600 + mm * 60 + ss - CHINA_OFFSET_SECS) * 1000;
}

// "%Y{sep}%m{sep}%d" at the start of s; advances i. The year is at least one digit with an
// optional sign; month and day one or two digits.
bool read_ymd(std::string_view s, std::size_t& i, char sep, int& y, int& m, int& d) {
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    negative = s[i] == '-';
    ++i;
  }
  auto yy = read_digits(s, i, 6);
  if (!yy || i >= s.size() || s[i] != sep) return false;
  ++i;
  auto mo = read_digits(s, i, 2);
  if (!mo || i >= s.size() || s[i] != sep) return false;
  ++i;
  auto dd = read_digits(s, i, 2);
  if (!dd) return false;
  y = negative ? -*yy : *yy;
  m = *mo;
  d = *dd;
  return true;
}

}  // namespace

std::optional<std::int64_t> china_date_ms(std::string_view ymd) {
  std::size_t i = 0;
  int y = 0, m = 0, d = 0;
  if (!read_ymd(ymd, i, '-', y, m, d) || i != ymd.size()) return std::nullopt;
  return civil_ms(y, m, d, 0, 0, 0);
}

std::optional<std::int64_t> china_datetime_ms(std::string_view text, char date_sep) {
  std::size_t i = 0;
  int y = 0, m = 0, d = 0;
  if (!read_ymd(text, i, date_sep, y, m, d)) return std::nullopt;
  if (i >= text.size() || text[i] != ' ') return std::nullopt;
  ++i;
  int hms[3];
  for (int k = 0; k < 3; ++k) {
    auto v = read_digits(text, i, 2);
    if (!v) return std::nullopt;
    hms[k] = *v;
    if (k < 2) {
      if (i >= text.size() || text[i] != ':') return std::nullopt;
      ++i;
    }
  }
  if (i != text.size()) return std::nullopt;
  return civil_ms(y, m, d, hms[0], hms[1], hms[2]);
}

std::optional<std::int64_t> china_compact_datetime_ms(std::string_view t) {
  if (t.size() != 14) return std::nullopt;
  for (char c : t)
    if (!is_digit(c)) return std::nullopt;
  auto num = [&](std::size_t at, std::size_t n) {
    int v = 0;
    for (std::size_t k = 0; k < n; ++k) v = v * 10 + (t[at + k] - '0');
    return v;
  };
  return civil_ms(num(0, 4), num(4, 2), num(6, 2), num(8, 2), num(10, 2), num(12, 2));
}

double max_ignoring_nan(std::initializer_list<double> values) {
  double r = std::numeric_limits<double>::quiet_NaN();
  for (double x : values)
    if (!std::isnan(x) && (std::isnan(r) || x > r)) r = x;
  return r;
}

double min_ignoring_nan(std::initializer_list<double> values) {
  double r = std::numeric_limits<double>::quiet_NaN();
  for (double x : values)
    if (!std::isnan(x) && (std::isnan(r) || x < r)) r = x;
  return r;
}

}  // namespace quorvel::wire
