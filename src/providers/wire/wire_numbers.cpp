#include "providers/wire/wire_numbers.hpp"

#include <charconv>
#include <cmath>
#include <limits>

#include <date/date.h>

#include "providers/china_time.hpp"
#include "util/text.hpp"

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

// Plain "[-]digits[.digits]" with at most 15 digits: the mantissa and the power of ten are
// both exact doubles, so one division gives the correctly rounded value (what from_chars
// gives), without the general parser.
std::optional<double> read_plain_decimal(std::string_view s) {
  static constexpr double kPow10[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7,
                                      1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  std::size_t i = 0;
  const bool neg = s[0] == '-';
  if (neg || s[0] == '+') ++i;
  std::int64_t m = 0;
  int digits = 0, frac = -1;
  for (; i < s.size(); ++i) {
    const char c = s[i];
    if (c >= '0' && c <= '9') {
      if (++digits > 15) return std::nullopt;
      m = m * 10 + (c - '0');
      if (frac >= 0) ++frac;
    } else if (c == '.' && frac < 0) {
      frac = 0;
    } else {
      return std::nullopt;
    }
  }
  if (digits == 0) return std::nullopt;
  double v = static_cast<double>(m);
  if (frac > 0) v /= kPow10[frac];
  return neg ? -v : v;
}

}  // namespace

std::optional<double> read_decimal(std::string_view s) {
  if (s.empty()) return std::nullopt;
  if (const auto fast = read_plain_decimal(s)) return fast;
  std::string_view body = s;
  if (body.front() == '+') {
    body.remove_prefix(1);
    if (body.empty() || body.front() == '+' || body.front() == '-') return std::nullopt;
  }
  double v = 0;
  const auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), v);
  if (end != body.data() + body.size()) return std::nullopt;
  if (ec == std::errc::result_out_of_range) {
    // Too large reads as an infinity, too small (a negative exponent) as zero.
    const std::size_t e = body.find_first_of("eE");
    const bool tiny = e != std::string_view::npos && e + 1 < body.size() && body[e + 1] == '-';
    const bool neg = body.front() == '-';
    const double inf = std::numeric_limits<double>::infinity();
    return tiny ? (neg ? -0.0 : 0.0) : (neg ? -inf : inf);
  }
  if (ec != std::errc()) return std::nullopt;
  return v;
}

std::optional<double> read_trimmed_decimal(std::string_view s) { return read_decimal(trim_ws(s)); }

double finite_or_zero(std::string_view s) {
  const auto v = read_trimmed_decimal(s);
  return v && std::isfinite(*v) ? *v : 0.0;
}

std::optional<std::int64_t> read_int64(std::string_view s) {
  if (s.empty()) return std::nullopt;
  std::string_view digits = s;
  if (digits.front() == '+' || digits.front() == '-') digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  for (char c : digits)
    if (!is_digit(c)) return std::nullopt;
  std::int64_t v = 0;
  const std::string_view body = s.front() == '+' ? s.substr(1) : s;
  const auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), v);
  if (ec != std::errc() || end != body.data() + body.size()) return std::nullopt;
  return v;
}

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
