#pragma once
// Text helpers shared by every layer.

#include <cstddef>
#include <string>
#include <string_view>

namespace quorvel {

// Removes leading and trailing characters of the Unicode White_Space property
// (U+3000 and U+00A0 included). Invalid UTF-8 is left in place.
std::string_view trim_ws(std::string_view s);
inline std::string trimmed(std::string_view s) { return std::string(trim_ws(s)); }
inline bool is_blank(std::string_view s) { return trim_ws(s).empty(); }

// ASCII upper-casing; other bytes unchanged.
std::string ascii_upper(std::string_view s);
std::string ascii_lower(std::string_view s);

// Length of the well-formed UTF-8 sequence starting at s[i] (a byte of 0x80 or above), or
// 0 when the bytes there are not one: cut short, overlong, a surrogate or past U+10FFFF.
inline std::size_t utf8_sequence_length(std::string_view s, std::size_t i) {
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
  const unsigned char c = b(0);
  std::size_t n = 0;
  unsigned char lo = 0x80, hi = 0xBF;  // the range of the second byte
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  if (s.size() - i < n || b(1) < lo || b(1) > hi) return 0;
  for (std::size_t k = 2; k < n; ++k)
    if ((b(k) & 0xC0) != 0x80) return 0;
  return n;
}

// Number of Unicode scalar values in valid UTF-8 (each invalid byte counts as one).
std::size_t utf8_count(std::string_view s);
// The first n scalar values / the last n scalar values.
std::string_view utf8_prefix(std::string_view s, std::size_t n);
std::string_view utf8_suffix(std::string_view s, std::size_t n);

}  // namespace quorvel
