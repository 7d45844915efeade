// The fast number texts against the texts the writer gave before them (kept here as the
// reference: std::to_chars in fixed or scientific form), over many values of every kind.

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "json/json_writer.hpp"
#include "json/number_text.hpp"

using namespace quorvel::json;

namespace {

bool reference_cents(std::string& out, double v) {
  const double a = std::fabs(v);
  if (!(a >= 0.01 && a < 1e13)) return false;
  const double cents = std::round(a * 100);
  if (cents / 100 != a) return false;
  auto c = static_cast<std::uint64_t>(cents);
  const unsigned frac = static_cast<unsigned>(c % 100);
  c /= 100;
  char buf[24];
  char* end = buf + sizeof buf;
  char* p = end;
  if (frac == 0) {
    *--p = '0';
  } else if (frac % 10 == 0) {
    *--p = static_cast<char>('0' + frac / 10);
  } else {
    *--p = static_cast<char>('0' + frac % 10);
    *--p = static_cast<char>('0' + frac / 10);
  }
  *--p = '.';
  do {
    *--p = static_cast<char>('0' + c % 10);
    c /= 10;
  } while (c != 0);
  if (v < 0) *--p = '-';
  out.append(p, static_cast<std::size_t>(end - p));
  return true;
}

std::string reference_double(double v) {
  std::string out;
  if (reference_cents(out, v)) return out;
  if (!std::isfinite(v)) return "null";
  char buf[64];
  const double a = std::fabs(v);
  std::to_chars_result r;
  if (a == 0.0 || (a >= 1e-5 && a < 1e16)) {
    r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    std::string_view s(buf, static_cast<std::size_t>(r.ptr - buf));
    out += s;
    if (s.find('.') == std::string_view::npos) out += ".0";
    return out;
  }
  r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  for (char* p = buf; p < r.ptr; ++p) {
    if (*p != 'e') {
      out += *p;
      continue;
    }
    out += 'e';
    ++p;
    if (p < r.ptr && *p == '-') out += *p++;
    else if (p < r.ptr && *p == '+') ++p;
    while (p + 1 < r.ptr && *p == '0') ++p;
    out.append(p, r.ptr);
    break;
  }
  return out;
}

std::string fast_double(double v) {
  char buf[kMaxNumberChars + 8];
  std::memset(buf, 'x', sizeof buf);
  char* end = put_double(buf, v);
  EXPECT_LE(end - buf, static_cast<std::ptrdiff_t>(kMaxNumberChars));
  return std::string(buf, end);
}

}  // namespace

TEST(NumberText, DoublesAsTheWriterWroteThem) {
  std::vector<double> v = {0.0,
                           -0.0,
                           1.0,
                           -1.0,
                           0.1,
                           0.2,
                           0.1 + 0.2,
                           1e-5,
                           std::nextafter(1e-5, 0.0),
                           1e16,
                           std::nextafter(1e16, 0.0),
                           1e13,
                           std::nextafter(1e13, 0.0),
                           0.01,
                           std::nextafter(0.01, 0.0),
                           5e-324,
                           -5e-324,
                           2.2250738585072014e-308,
                           std::numeric_limits<double>::max(),
                           -std::numeric_limits<double>::max(),
                           std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity(),
                           std::numeric_limits<double>::quiet_NaN(),
                           9007199254740993.0,
                           123456789012345.67,
                           1.5e20,
                           1e-7,
                           1e100,
                           123.456,
                           1e15,
                           4503599627370496.5};
  for (int e = -330; e <= 310; ++e) {
    const double p = std::pow(10.0, e);
    v.insert(v.end(), {p, std::nextafter(p, 0.0), std::nextafter(p, INFINITY), 2.5 * p, 9.999999 * p});
  }
  std::mt19937_64 g(11);
  for (int i = 0; i < 2'000'000; ++i) {
    double x;
    const std::uint64_t bits = g();
    std::memcpy(&x, &bits, sizeof x);
    v.push_back(x);                                                                             // any bits
    v.push_back(std::ldexp(static_cast<double>(g() >> 11), static_cast<int>(g() % 120) - 90));  // near 1
    v.push_back(static_cast<double>(static_cast<std::int64_t>(g() % 2'000'000'001) - 1'000'000'000) / 100.0);
    v.push_back(static_cast<double>(static_cast<std::int64_t>(g() % 2'000'000'000'001) - 1'000'000'000'000) / 10000.0);
    v.push_back(static_cast<double>(g() % 100'000'000) / 7.0);                       // quotients
    v.push_back(static_cast<double>(static_cast<std::int64_t>(g() >> (g() % 64))));  // whole numbers
  }
  for (const double x : v) ASSERT_EQ(fast_double(x), reference_double(x)) << std::hexfloat << x;
  std::string s;
  write_double(s, -2.5);
  EXPECT_EQ(s, "-2.5");
}

TEST(NumberText, Integers) {
  std::vector<std::int64_t> v = {
      0, 1, -1, 9, 10, 99, 100, std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max()};
  std::mt19937_64 g(5);
  for (int i = 0; i < 200'000; ++i) v.push_back(static_cast<std::int64_t>(g() >> (g() % 64)) * (i % 2 ? -1 : 1));
  char buf[kMaxNumberChars];
  for (const std::int64_t x : v) {
    ASSERT_EQ(std::string(buf, put_int(buf, x)), std::to_string(x));
    const auto u = static_cast<std::uint64_t>(x);
    ASSERT_EQ(std::string(buf, put_uint(buf, u)), std::to_string(u));
  }
}
