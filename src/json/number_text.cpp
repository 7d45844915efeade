#include "json/number_text.hpp"

#include <fmt/format.h>
#include <bit>
#include <cmath>
#include <cstring>

namespace quorvel::json {
namespace {

static_assert(std::endian::native == std::endian::little);

// "00" ... "99".
struct TwoDigits {
  char text[200];
  constexpr TwoDigits() : text() {
    for (int i = 0; i < 100; ++i) {
      text[2 * i] = static_cast<char>('0' + i / 10);
      text[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
  }
};
constexpr TwoDigits kTwoDigits;

constexpr std::uint64_t kPow10[20] = {1ull,
                                      10ull,
                                      100ull,
                                      1000ull,
                                      10000ull,
                                      100000ull,
                                      1000000ull,
                                      10000000ull,
                                      100000000ull,
                                      1000000000ull,
                                      10000000000ull,
                                      100000000000ull,
                                      1000000000000ull,
                                      10000000000000ull,
                                      100000000000000ull,
                                      1000000000000000ull,
                                      10000000000000000ull,
                                      100000000000000000ull,
                                      1000000000000000000ull,
                                      10000000000000000000ull};

int digit_count(std::uint64_t v) {
  // floor(log10) from the bit length, corrected by one comparison.
  v |= 1;  // 0 has one digit too
  const int bits = 64 - __builtin_clzll(v);
  const int guess = (bits * 1233) >> 12;
  return guess + (v >= kPow10[guess]);
}

// Eight digits of v < 10^8, leading zeros included, as characters in memory order: two
// four-digit lanes split into four two-digit and then eight one-digit lanes by
// multiplications that divide every lane at once.
void put8(char* p, std::uint32_t v) {
  std::uint64_t x = (v / 10000) | (std::uint64_t{v % 10000} << 32);
  std::uint64_t y = ((x * 10486) >> 20) & 0x0000007F0000007Full;  // each lane / 100
  x = y | ((x - y * 100) << 16);
  y = ((x * 103) >> 10) & 0x000F000F000F000Full;  // each lane / 10
  x = (y | ((x - y * 10) << 8)) + 0x3030303030303030ull;
  std::memcpy(p, &x, 8);
}

// The 20 digits of v, leading zeros included, at p.
void put20(char* p, std::uint64_t v) {
  const std::uint64_t top = v / 10000000000000000ull, rest = v % 10000000000000000ull;
  const auto t = static_cast<std::uint32_t>(top);  // < 1845
  std::memcpy(p, kTwoDigits.text + 2 * (t / 100), 2);
  std::memcpy(p + 2, kTwoDigits.text + 2 * (t % 100), 2);
  put8(p + 4, static_cast<std::uint32_t>(rest / 100000000));
  put8(p + 12, static_cast<std::uint32_t>(rest % 100000000));
}

// The 17 digits of v < 10^17, leading zeros included, at p.
void put17(char* p, std::uint64_t v) {
  const std::uint64_t rest = v % 10000000000000000ull;
  *p = static_cast<char>('0' + v / 10000000000000000ull);
  put8(p + 1, static_cast<std::uint32_t>(rest / 100000000));
  put8(p + 9, static_cast<std::uint32_t>(rest % 100000000));
}

// round(x) for 0 <= x < 2^52.
double round_small(double x) {
  const double t = static_cast<double>(static_cast<std::int64_t>(x));
  return t + static_cast<double>(x - t >= 0.5);
}

}  // namespace

char* put_uint(char* p, std::uint64_t v) {
  char digits[48] = {};
  put20(digits, v);
  const int n = digit_count(v);
  std::memcpy(p, digits + 20 - n, 20);  // the room of a number text; only n count
  return p + n;
}

char* put_int(char* p, std::int64_t v) {
  *p = '-';
  p += v < 0;
  return put_uint(p, v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v));
}

char* put_double(char* p, double v) {
  const double a = std::fabs(v);
  std::uint64_t sig;
  int exp;
  if (a >= 0.01 && a < 1e13 && round_small(a * 100) / 100 == a) {
    // Whole numbers of cents, as market data mostly holds: for 0.01 <= |v| < 1e13 the
    // 0.01 grid is coarser than the spacing of doubles, so the digits of the cents,
    // trailing zeros dropped, are the shortest that read back to v.
    sig = static_cast<std::uint64_t>(round_small(a * 100));
    exp = -2;
    const bool tens = sig % 10 == 0;
    sig /= tens ? 10 : 1;
    exp += tens;
    const bool whole = tens && sig % 10 == 0;
    sig /= whole ? 10 : 1;
    exp += whole;
  } else {
    if (!std::isfinite(v)) {
      std::memcpy(p, "null", 4);
      return p + 4;
    }
    if (a == 0) {
      *p = '-';
      p += std::signbit(v);
      std::memcpy(p, "0.0", 3);
      return p + 3;
    }
    // The shortest digits that read back to a, nearest to it: sig * 10^exp.
    const auto dec = fmt::detail::dragonbox::to_decimal(a);
    sig = dec.significand;
    exp = dec.exponent;
  }
  *p = '-';
  p += std::signbit(v);
  char text[48] = {};  // read past the digits by the fixed-size copies below
  put17(text, sig);    // at most 17 digits
  const int n = digit_count(sig);
  const char* digits = text + 17 - n;
  if (a >= 1e-5 && a < 1e16) {  // plain decimals
    const int point = n + exp;  // digits before the decimal point
    if (exp >= 0) {             // a whole number: its digits, zeros, ".0"
      std::memcpy(p, digits, 20);
      std::memset(p + n, '0', 16);
      p += point;
      std::memcpy(p, ".0", 2);
      return p + 2;
    }
    if (point > 0) {
      std::memcpy(p, digits, 20);
      p[point] = '.';
      std::memcpy(p + point + 1, digits + point, 17);
      return p + n + 1;
    }
    std::memcpy(p, "0.000000", 8);  // point >= -5
    p += 2 - point;
    std::memcpy(p, digits, 20);
    return p + n;
  }
  // d[.ddd]e[-]x, the exponent without a plus sign or leading zeros.
  p[0] = digits[0];
  p[1] = '.';
  std::memcpy(p + 2, digits + 1, 16);
  p += n > 1 ? n + 1 : 1;
  *p++ = 'e';
  const int e10 = exp + n - 1;
  *p = '-';
  p += e10 < 0;
  const auto e = static_cast<unsigned>(e10 < 0 ? -e10 : e10);  // 1 ... 324
  *p = static_cast<char>('0' + e / 100);
  p += e >= 100;
  std::memcpy(p, kTwoDigits.text + 2 * (e % 100), 2);
  const bool one = e < 10;
  p[0] = p[one];  // a one-digit exponent drops the leading zero
  return p + 2 - one;
}

}  // namespace quorvel::json
