#pragma once
// Numbers written as decimal text: one scanner and one correctly rounded conversion, used
// by the JSON reader and by the services' text fields alike. A number whose significant
// digits and power of ten are both exact doubles converts with one multiplication or
// division, which rounds exactly as the full conversion (std::from_chars) does; every
// other number goes through the full conversion.

#include <charconv>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>
#include <type_traits>

namespace quorvel {

// What a scan found: the sign, the first 19 significant digits and the power of ten.
struct DecimalScan {
  enum class Stop : std::uint8_t {
    Done,      // a whole number ends at `end`
    Mantissa,  // no digit where the mantissa begins (at `end`)
    Fraction,  // no digit after the decimal point (JSON)
    Exponent,  // no digit in the exponent
  };
  const char* end = nullptr;
  Stop stop = Stop::Done;
  bool negative = false;
  bool integral = true;  // written without a point and without an exponent
  // `digits` x 10^exp10 is the value: every significant digit fitted into `digits` and the
  // exponent was short.
  bool short_form = false;
  std::uint64_t digits = 0;
  int exp10 = 0;

  bool ok() const { return stop == Stop::Done; }
};

enum class DecimalSyntax {
  // RFC 8259: -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)? ; a second leading digit
  // after "0" ends the number.
  Json,
  // [+-]?[0-9]*(\.[0-9]*)?([eE][+-]?[0-9]+)? with at least one mantissa digit
  // ("+3", ".5", "5.", "007").
  Plain,
};

// Scans one number starting at `p` (nothing skipped).
template <DecimalSyntax S>
DecimalScan scan_decimal(const char* p, const char* end);

// The correctly rounded value of a scanned number; `text` is the number's characters
// without a leading '+'. A magnitude too large for a double gives an infinity and sets
// `overflow`; one too small gives zero of the number's sign.
double decimal_value(const DecimalScan& n, std::string_view text, bool& overflow);

// A decimal floating-point number filling the whole text (no trimming): an optional sign,
// digits with an optional point, an optional exponent; "inf", "infinity" and "nan" read
// as such; a magnitude beyond a double reads as an infinity, one below it as zero.
// Anything else does not read.
std::optional<double> read_decimal(std::string_view s);

// read_decimal of the text trimmed of white space.
std::optional<double> read_trimmed_decimal(std::string_view s);

// The trimmed text as a finite number, else 0.
double finite_or_zero(std::string_view s);

// A decimal integer filling the whole text: an optional '+' or '-', then only the digits
// 0-9, within the range of Int (a '-' never reads as unsigned).
template <class Int>
std::optional<Int> read_integer(std::string_view s) {
  static_assert(std::is_integral_v<Int>);
  const bool plus = s.starts_with('+');
  const std::string_view body = plus ? s.substr(1) : s;  // what from_chars reads
  const std::string_view digits = !plus && body.starts_with('-') ? body.substr(1) : body;
  if (digits.empty()) return std::nullopt;
  for (char c : digits)
    if (c < '0' || c > '9') return std::nullopt;
  Int v = 0;
  const auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), v);
  if (ec != std::errc() || end != body.data() + body.size()) return std::nullopt;
  return v;
}

// ---- implementation of the inline parts ----

namespace number_reading_detail {
double full_conversion(std::string_view text, bool negative, bool& overflow);
inline constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                    1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
}  // namespace number_reading_detail

template <DecimalSyntax S>
[[gnu::always_inline]] inline DecimalScan scan_decimal(const char* p, const char* const end) {
  const auto is_digit = [](char c) { return static_cast<unsigned char>(c - '0') < 10; };
  DecimalScan n;
  const auto stop = [&](DecimalScan::Stop why) {
    n.end = p;
    n.stop = why;
    return n;
  };
  if (p < end && *p == '-') {
    n.negative = true;
    ++p;
  } else if constexpr (S == DecimalSyntax::Plain) {
    if (p < end && *p == '+') ++p;
  }
  // Significant digits: leading zeros add nothing, at most 19 fit `digits` exactly (past
  // them `digits` wraps, and the count says it is not to be used).
  std::uint64_t digits = 0;
  std::ptrdiff_t counted = 0;
  const auto take_run = [&] {
    const char* const run = p;
    while (p < end && is_digit(*p)) digits = digits * 10 + static_cast<unsigned char>(*p++ - '0');
    return p - run;
  };
  const char* const whole = p;
  if constexpr (S == DecimalSyntax::Json) {
    if (p >= end || !is_digit(*p)) return stop(DecimalScan::Stop::Mantissa);
    if (*p == '0') ++p;
    else counted = take_run();
  } else {
    while (p < end && *p == '0') ++p;
    counted = take_run();
  }
  const char* const whole_end = p;
  std::ptrdiff_t fraction = 0;
  if (p < end && *p == '.') {
    n.integral = false;
    const char* const point = ++p;
    if constexpr (S == DecimalSyntax::Json) {
      if (p >= end || !is_digit(*p)) return stop(DecimalScan::Stop::Fraction);
    }
    if (counted == 0)
      while (p < end && *p == '0') ++p;
    counted += take_run();
    fraction = p - point;
  }
  if constexpr (S == DecimalSyntax::Plain) {
    if (whole_end == whole && fraction == 0) return stop(DecimalScan::Stop::Mantissa);
  }
  int exponent = 0;
  bool exponent_short = true;
  if (p < end && (*p == 'e' || *p == 'E')) {
    n.integral = false;
    ++p;
    bool minus = false;
    if (p < end && (*p == '+' || *p == '-')) minus = *p++ == '-';
    if (p >= end || !is_digit(*p)) return stop(DecimalScan::Stop::Exponent);
    for (; p < end && is_digit(*p); ++p) {
      if (exponent < 10000) exponent = exponent * 10 + (*p - '0');
      else exponent_short = false;
    }
    if (minus) exponent = -exponent;
  }
  n.end = p;
  n.digits = digits;
  n.short_form = counted <= 19 && exponent_short;
  n.exp10 = exponent - static_cast<int>(fraction);
  return n;
}

// The exact short path alone: true, with the value, when the digits and the power of ten
// are both exact doubles.
inline bool exact_decimal_value(const DecimalScan& n, double& out) {
  using number_reading_detail::kPow10;
  if (!n.short_form || n.digits > (std::uint64_t{1} << 53) || static_cast<unsigned>(n.exp10 + 22) > 44u) return false;
  const double m = static_cast<double>(n.digits);
  const double v = n.exp10 < 0 ? m / kPow10[-n.exp10] : m * kPow10[n.exp10];
  out = n.negative ? -v : v;
  return true;
}

inline double decimal_value(const DecimalScan& n, std::string_view text, bool& overflow) {
  double v;
  if (exact_decimal_value(n, v)) return v;
  return number_reading_detail::full_conversion(text, n.negative, overflow);
}

// The value of a whole number whose digits all fitted (`integral` and `short_form`), or
// none when Int cannot hold it (a '-' never reads as unsigned, as in read_integer).
template <class Int>
std::optional<Int> short_integer_value(const DecimalScan& n) {
  using Limits = std::numeric_limits<Int>;
  if (!n.negative) {
    if (n.digits > static_cast<std::uint64_t>(Limits::max())) return std::nullopt;
    return static_cast<Int>(n.digits);
  }
  if constexpr (std::is_unsigned_v<Int>) {
    return std::nullopt;
  } else {
    if (n.digits > static_cast<std::uint64_t>(Limits::max()) + 1) return std::nullopt;
    return static_cast<Int>(0 - n.digits);  // two's complement: -digits
  }
}

}  // namespace quorvel
