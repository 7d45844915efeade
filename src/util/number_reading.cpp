#include "util/number_reading.hpp"

#include <cmath>
#include <limits>

#include "util/text.hpp"

namespace quorvel {

namespace {

// Whether a number that std::from_chars found out of range is too small rather than too
// large: its first significant digit's place plus the exponent is not positive.
bool too_small(std::string_view text) {
  long long exponent = 0;
  if (const auto e = text.find_first_of("eE"); e != std::string_view::npos) {
    std::string_view digits = text.substr(e + 1);
    if (const auto v = read_integer<long long>(digits)) exponent = *v;
    else exponent = digits.starts_with('-') ? -100000 : 100000;  // beyond any double either way
    text = text.substr(0, e);
  }
  if (text.starts_with('-')) text.remove_prefix(1);
  const auto dot = text.find('.');
  std::string_view whole = text.substr(0, dot);
  while (whole.starts_with('0')) whole.remove_prefix(1);
  long long place = static_cast<long long>(whole.size());
  if (place == 0 && dot != std::string_view::npos)
    for (std::size_t i = dot + 1; i < text.size() && text[i] == '0'; ++i) --place;
  return place + exponent <= 0;
}

}  // namespace

namespace number_reading_detail {

double full_conversion(std::string_view text, bool negative, bool& overflow) {
  double v = 0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
  if (r.ec == std::errc::result_out_of_range) {
    if (too_small(text)) return negative ? -0.0 : 0.0;
    overflow = true;
    const double inf = std::numeric_limits<double>::infinity();
    return negative ? -inf : inf;
  }
  return v;
}

}  // namespace number_reading_detail

namespace {

// read_decimal past its exact short path: the full conversion, or the infinities and
// not-a-number spelt as std::from_chars takes them.
[[gnu::noinline]] std::optional<double> read_decimal_rest(std::string_view s, bool whole_number, bool negative) {
  const bool plus = s.starts_with('+');
  const std::string_view body = plus ? s.substr(1) : s;
  if (whole_number) {
    bool overflow = false;
    return number_reading_detail::full_conversion(body, negative, overflow);
  }
  if (body.empty() || (plus && (body.front() == '+' || body.front() == '-'))) return std::nullopt;
  double v = 0;
  const auto [stop, ec] = std::from_chars(body.data(), body.data() + body.size(), v);
  if (ec != std::errc() || stop != body.data() + body.size()) return std::nullopt;
  return v;
}

}  // namespace

std::optional<double> read_decimal(std::string_view s) {
  const char* const end = s.data() + s.size();
  const DecimalScan n = scan_decimal<DecimalSyntax::Plain>(s.data(), end);
  const bool whole_number = n.ok() && n.end == end;
  double v;
  if (whole_number && exact_decimal_value(n, v)) return v;
  return read_decimal_rest(s, whole_number, n.negative);
}

std::optional<double> read_trimmed_decimal(std::string_view s) { return read_decimal(trim_ws(s)); }

double finite_or_zero(std::string_view s) {
  const auto v = read_trimmed_decimal(s);
  return v && std::isfinite(*v) ? *v : 0.0;
}

}  // namespace quorvel
