#include "json/json_writer.hpp"

#include <charconv>
#include <cmath>
#include <cstring>

namespace quorvel::json {

namespace {

// Prices in cents and whole volumes dominate market data. For 0.01 <= |v| < 1e13 the
// 0.01 grid is coarser than the spacing of doubles, so when v is the double nearest to
// a whole number of cents, that number written with at most two decimals is the
// shortest text that reads back to v.
bool write_cents(std::string& out, double v) {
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

}  // namespace

void write_double(std::string& out, double v) {
  if (write_cents(out, v)) return;
  if (!std::isfinite(v)) {
    out += "null";
    return;
  }
  char buf[64];
  const double a = std::fabs(v);
  std::to_chars_result r;
  if (a == 0.0 || (a >= 1e-5 && a < 1e16)) {
    r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    std::string_view s(buf, static_cast<std::size_t>(r.ptr - buf));
    out += s;
    if (s.find('.') == std::string_view::npos) out += ".0";
    return;
  }
  r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  // "1.5e+20" -> "1.5e20", "1e-07" -> "1e-7"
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
}

void write_int(std::string& out, std::int64_t v) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

void write_uint(std::string& out, std::uint64_t v) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

namespace {

// Length of the valid UTF-8 sequence at s[i], or 0 when it is not valid.
std::size_t utf8_len(std::string_view s, std::size_t i) {
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = b(i);
  const std::size_t n = s.size() - i;
  const auto cont = [&](std::size_t k) { return (b(i + k) & 0xC0) == 0x80; };
  if (c >= 0xC2 && c <= 0xDF) return n >= 2 && cont(1) ? 2 : 0;
  if (c >= 0xE0 && c <= 0xEF) {
    if (n < 3 || !cont(1) || !cont(2)) return 0;
    if (c == 0xE0 && b(i + 1) < 0xA0) return 0;  // overlong
    if (c == 0xED && b(i + 1) > 0x9F) return 0;  // surrogates
    return 3;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    if (n < 4 || !cont(1) || !cont(2) || !cont(3)) return 0;
    if (c == 0xF0 && b(i + 1) < 0x90) return 0;
    if (c == 0xF4 && b(i + 1) > 0x8F) return 0;
    return 4;
  }
  return 0;
}

}  // namespace

void write_string(std::string& out, std::string_view s) {
  static constexpr char hex[] = "0123456789abcdef";
  out += '"';
  std::size_t i = 0;
  while (i < s.size()) {
    std::size_t j = i;
    while (j < s.size()) {
      const unsigned char c = static_cast<unsigned char>(s[j]);
      if (c < 0x20 || c == '"' || c == '\\' || c >= 0x80) break;
      ++j;
    }
    out.append(s.data() + i, j - i);
    if (j == s.size()) break;
    const unsigned char c = static_cast<unsigned char>(s[j]);
    if (c >= 0x80) {
      const std::size_t n = utf8_len(s, j);
      if (n == 0) {
        out += "\xEF\xBF\xBD";
        i = j + 1;
      } else {
        out.append(s.data() + j, n);
        i = j + n;
      }
      continue;
    }
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      default:
        out += "\\u00";
        out += hex[c >> 4];
        out += hex[c & 15];
    }
    i = j + 1;
  }
  out += '"';
}

void JsonWriter::separate() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (!first_.empty()) {
    if (!first_.back()) out_ += ',';
    first_.back() = false;
  }
}

JsonWriter& JsonWriter::begin_object() {
  separate();
  out_ += '{';
  first_.push_back(true);
  return *this;
}
JsonWriter& JsonWriter::end_object() {
  out_ += '}';
  first_.pop_back();
  return *this;
}
JsonWriter& JsonWriter::begin_array() {
  separate();
  out_ += '[';
  first_.push_back(true);
  return *this;
}
JsonWriter& JsonWriter::end_array() {
  out_ += ']';
  first_.pop_back();
  return *this;
}
JsonWriter& JsonWriter::key(std::string_view k) {
  separate();
  write_string(out_, k);
  out_ += ':';
  after_key_ = true;
  return *this;
}
JsonWriter& JsonWriter::value(std::string_view s) {
  separate();
  write_string(out_, s);
  return *this;
}
JsonWriter& JsonWriter::value(double v) {
  separate();
  write_double(out_, v);
  return *this;
}
JsonWriter& JsonWriter::value(bool v) {
  separate();
  out_ += v ? "true" : "false";
  return *this;
}
JsonWriter& JsonWriter::value(std::int64_t v) {
  separate();
  write_int(out_, v);
  return *this;
}
JsonWriter& JsonWriter::value(std::uint64_t v) {
  separate();
  write_uint(out_, v);
  return *this;
}
JsonWriter& JsonWriter::null() {
  separate();
  out_ += "null";
  return *this;
}
JsonWriter& JsonWriter::raw(std::string_view json) {
  separate();
  out_ += json;
  return *this;
}

}  // namespace quorvel::json
