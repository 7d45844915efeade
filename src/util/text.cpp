#include "util/text.hpp"

namespace quorvel {
namespace {

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

bool is_cont(unsigned char c) { return (c & 0xC0) == 0x80; }

// Decodes the scalar at s[i]; sets len to its byte length (1 for an invalid byte).
char32_t decode_at(std::string_view s, std::size_t i, std::size_t& len) {
  const auto c = static_cast<unsigned char>(s[i]);
  const std::size_t n = s.size() - i;
  len = 1;
  if (c < 0x80) return c;
  auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
  if ((c & 0xE0) == 0xC0 && n >= 2 && is_cont(b(1))) {
    len = 2;
    return ((c & 0x1F) << 6) | (b(1) & 0x3F);
  }
  if ((c & 0xF0) == 0xE0 && n >= 3 && is_cont(b(1)) && is_cont(b(2))) {
    len = 3;
    return ((c & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
  }
  if ((c & 0xF8) == 0xF0 && n >= 4 && is_cont(b(1)) && is_cont(b(2)) && is_cont(b(3))) {
    len = 4;
    return ((c & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) | (b(3) & 0x3F);
  }
  return 0xFFFD;
}

// Start of the scalar that ends just before byte `end`.
std::size_t start_before(std::string_view s, std::size_t end) {
  std::size_t i = end - 1;
  std::size_t back = 0;
  while (i > 0 && back < 3 && is_cont(static_cast<unsigned char>(s[i]))) {
    --i;
    ++back;
  }
  std::size_t len;
  decode_at(s, i, len);
  return i + len == end ? i : end - 1;
}

}  // namespace

std::string_view trim_ws(std::string_view s) {
  std::size_t b = 0;
  while (b < s.size()) {
    std::size_t len;
    const char32_t c = decode_at(s, b, len);
    if (!is_white_space(c) || (len == 1 && c >= 0x80)) break;
    b += len;
  }
  std::size_t e = s.size();
  while (e > b) {
    const std::size_t st = start_before(s, e);
    std::size_t len;
    const char32_t c = decode_at(s, st, len);
    if (st + len != e || !is_white_space(c)) break;
    e = st;
  }
  return s.substr(b, e - b);
}

std::string ascii_upper(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::size_t utf8_count(std::string_view s) {
  std::size_t n = 0;
  for (std::size_t i = 0, len; i < s.size(); i += len) {
    decode_at(s, i, len);
    ++n;
  }
  return n;
}

std::string_view utf8_prefix(std::string_view s, std::size_t n) {
  std::size_t i = 0, len;
  for (std::size_t k = 0; k < n && i < s.size(); ++k) {
    decode_at(s, i, len);
    i += len;
  }
  return s.substr(0, i);
}

std::string_view utf8_suffix(std::string_view s, std::size_t n) {
  std::size_t e = s.size();
  for (std::size_t k = 0; k < n && e > 0; ++k) e = start_before(s, e);
  return s.substr(e);
}

}  // namespace quorvel
