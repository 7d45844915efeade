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

// Number of Unicode scalar values in valid UTF-8 (each invalid byte counts as one).
std::size_t utf8_count(std::string_view s);
// The first n scalar values / the last n scalar values.
std::string_view utf8_prefix(std::string_view s, std::size_t n);
std::string_view utf8_suffix(std::string_view s, std::size_t n);

}  // namespace quorvel
