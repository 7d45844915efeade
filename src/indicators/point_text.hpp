#pragma once
// Number texts of point values, written straight into a character buffer: for every value
// exactly the text json::write_double gives, from digit tables for the common values.
// Shared by the answer writers.

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "indicators/series.hpp"
#include "json/number_text.hpp"

namespace quorvel::indicators::point_text {

static_assert(std::endian::native == std::endian::little);

// Digits of 0 ... 9999 as four characters (first digit in the lowest byte) and, in the
// fifth byte, how many of them to keep: the whole-number table drops leading zeros and
// keeps the last characters, the decimals table drops trailing zeros and keeps the first
// (at least one, so 0 gives ".0"). The low four bytes of a decimals entry are the four
// digits with their zeros.
struct DigitTables {
  std::array<std::uint64_t, 10000> whole{}, decimals{};
  constexpr DigitTables() {
    for (unsigned v = 0; v < 10000; ++v) {
      const std::uint64_t c = std::uint64_t('0' + v / 1000) | std::uint64_t('0' + v / 100 % 10) << 8 |
                              std::uint64_t('0' + v / 10 % 10) << 16 | std::uint64_t('0' + v % 10) << 24;
      const unsigned lead = v >= 1000 ? 4 : v >= 100 ? 3 : v >= 10 ? 2 : 1;
      whole[v] = (c >> (8 * (4 - lead))) | std::uint64_t(lead) << 32;
      const unsigned trail = v % 1000 == 0 ? 1 : v % 100 == 0 ? 2 : v % 10 == 0 ? 3 : 4;
      decimals[v] = c | std::uint64_t(trail) << 32;
    }
  }
};
inline constexpr DigitTables kDigits;

// Stores the characters of a table entry (8 bytes: the buffer has room) and advances.
inline char* put_entry(char* p, std::uint64_t entry) {
  std::memcpy(p, &entry, 8);
  return p + (entry >> 32);
}

// All four digits of v < 10000, zeros kept.
inline char* put_four(char* p, std::uint64_t v) {
  const auto digits = static_cast<std::uint32_t>(kDigits.decimals[v]);
  std::memcpy(p, &digits, 4);
  return p + 4;
}

// The digits of v, from the tables below 10^16.
inline char* put_whole(char* p, std::uint64_t v) {
  if (v < 10000) [[likely]]
    return put_entry(p, kDigits.whole[v]);
  if (v < 100000000) {
    const std::uint64_t high = v / 10000;
    return put_four(put_entry(p, kDigits.whole[high]), v - high * 10000);
  }
  if (v < 10000000000000000) {
    const std::uint64_t high = v / 100000000, low = v - high * 100000000, mid = low / 10000;
    return put_four(put_four(put_whole(p, high), mid), low - mid * 10000);
  }
  return json::put_uint(p, v);
}

// The text of a whole number (as json::put_int writes it).
inline char* put_int(char* p, std::int64_t v) {
  *p = '-';
  p += v < 0;
  return put_whole(p, v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v));
}

// A whole number of ten-thousandths with four decimals, trailing zeros dropped (".0" kept).
inline char* put_grid_value(char* p, bool negative, std::uint64_t ticks) {
  *p = '-';
  p += negative;
  const std::uint64_t whole = ticks / 10000;
  p = put_whole(p, whole);
  *p++ = '.';
  return put_entry(p, kDigits.decimals[ticks - whole * 10000]);
}

// Ticks put_slot_and_small_grid_value takes: whole parts below 10000.
inline constexpr std::uint64_t kSmallGridTicks = 100000000;

// A text of `length` <= 32 characters (from a 32-byte slot) followed by put_grid_value's
// text, for ticks below kSmallGridTicks; `bits` are the value's (only the sign bit is
// read). Every position is worked out from p and the lengths apart, so that only the end
// depends on p. p must have room for 32 + 20 characters.
[[gnu::always_inline]] inline char* put_slot_and_small_grid_value(char* p, const char* slot, std::size_t length,
                                                                  std::uint64_t bits, std::uint32_t ticks) {
  const std::uint32_t whole = static_cast<std::uint32_t>((std::uint64_t{ticks} * 3518437209u) >> 45);  // / 10000
  const std::uint64_t w = kDigits.whole[whole], d = kDigits.decimals[ticks - whole * 10000];
  const std::size_t at_whole = length + (bits >> 63), at_dot = at_whole + (w >> 32);
  std::memcpy(p, slot, 32);
  p[length] = '-';  // written over by the digits when not negative
  std::memcpy(p + at_whole, &w, 8);
  p[at_dot] = '.';
  std::memcpy(p + at_dot + 1, &d, 8);
  return p + (at_dot + 1 + (d >> 32));
}

// Most point values lie on the 0.0001 grid. For 0.0001 <= |v| < 1e11 a whole number k of
// ten-thousandths has at most 15 significant digits, so when v is the double nearest to
// k / 10000, the digits of k with four decimals (trailing zeros dropped, ".0" kept) are
// the shortest text that reads back to v: the text write_double gives. Answers k (0 for
// zero), or -1 when v is not such a value. A rounded value (round_point_value) of at
// least 0.1 is that double, and |k| < 2^51 makes v * 10000 round back to k: the test is
// skipped. (Smaller rounded values keep four significant digits, off the grid.)
inline std::int64_t grid_ticks(double v, bool rounded) {
  const double a = std::fabs(v);
  if (a == 0) return 0;
  if (!(a >= 1e-4 && a < 1e11)) return -1;
  // For a rounded value a * 10000 lies within a unit in the last place of k < 2^50, so
  // adding a half and truncating finds k.
  if (rounded && a >= 0.1) return static_cast<std::int64_t>(a * 10000.0 + 0.5);
  const double k = round_half_away(a * 10000.0);
  return k / 10000.0 == a ? static_cast<std::int64_t>(k) : -1;
}

// The rounded values below 0.1 down to 1e-5: four significant digits k at 10^-(j + 3)
// for |v| in [10^-j, 10^-(j - 1)). When v is the double nearest to that, "0.", j - 1
// zeros and the digits of k (trailing zeros dropped) are the shortest text that reads
// back to v, in write_double's plain form. Answers nullptr for any other value.
inline char* put_small_rounded_value(char* p, double v) {
  const double a = std::fabs(v);
  if (!(a >= 1e-5 && a < 0.1)) return nullptr;
  const int j = a >= 0.01 ? 2 : a >= 0.001 ? 3 : a >= 0.0001 ? 4 : 5;
  constexpr double kScale[] = {1e5, 1e6, 1e7, 1e8};
  const double scale = kScale[j - 2];
  const auto k = static_cast<std::uint64_t>(a * scale + 0.5);
  if (k < 1000 || k > 9999 || static_cast<double>(k) / scale != a) return nullptr;
  *p = '-';
  p += std::signbit(v);
  std::memcpy(p, "0.0000", 6);
  return put_entry(p + j + 1, kDigits.decimals[k]);
}

// put_point_value's other values: off the grid, small, huge or not finite.
[[gnu::noinline]] inline char* put_other_point_value(char* p, double v, bool rounded) {
  if (rounded)
    if (char* end = put_small_rounded_value(p, v)) return end;
  const std::int64_t ticks = grid_ticks(v, false);
  if (ticks >= 0) return put_grid_value(p, std::signbit(v), static_cast<std::uint64_t>(ticks));
  return json::put_double(p, v);
}

// The text write_double gives for a point value ("null" when not finite); `rounded` says
// that v is round_point_value of some number, which lets the common values skip tests. p
// must have room for json::kMaxNumberChars characters.
[[gnu::always_inline]] inline char* put_point_value(char* p, double v, bool rounded) {
  const double a = std::fabs(v);
  if (rounded && a >= 0.1 && a < 1e11) [[likely]]
    return put_grid_value(p, std::signbit(v), static_cast<std::uint64_t>(static_cast<std::int64_t>(a * 10000.0 + 0.5)));
  return put_other_point_value(p, v, rounded);
}

}  // namespace quorvel::indicators::point_text
