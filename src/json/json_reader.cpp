#include "json/json_reader.hpp"

#include <charconv>
#include <limits>
#include <type_traits>

#include "json/json_depth.hpp"

namespace quorvel::json {

namespace {

bool is_ws(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void append_utf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Length of the valid UTF-8 sequence starting at s[i] (a byte >= 0x80), or 0.
std::size_t utf8_sequence(std::string_view s, std::size_t i) {
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = b(i);
  std::size_t n = 0;
  unsigned char lo = 0x80, hi = 0xBF;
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
  if (i + n > s.size()) return 0;
  if (b(i + 1) < lo || b(i + 1) > hi) return 0;
  for (std::size_t k = 2; k < n; ++k)
    if ((b(i + k) & 0xC0) != 0x80) return 0;
  return n;
}

// A short, printable excerpt of outside text for an error message.
std::string excerpt(std::string_view s) {
  constexpr std::size_t kMax = 40;
  std::string out;
  std::size_t chars = 0;
  for (std::size_t i = 0; i < s.size() && chars < kMax; ++chars) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      out += (c < 0x20 || c == 0x7F) ? ' ' : static_cast<char>(c);
      ++i;
    } else if (const std::size_t n = utf8_sequence(s, i); n > 0) {
      out.append(s.substr(i, n));
      i += n;
    } else {
      out += "\xEF\xBF\xBD";
      ++i;
    }
    if (chars + 1 == kMax && i < s.size()) out += "…";
  }
  return out;
}

}  // namespace

void JsonReader::skip_ws() {
  while (pos_ < s_.size() && is_ws(s_[pos_])) ++pos_;
}

char JsonReader::next_char() {
  skip_ws();
  if (pos_ >= s_.size()) fail("EOF while parsing a value");
  return s_[pos_];
}

void JsonReader::fail(std::string_view what) const {
  std::size_t line = 1, column = 1;
  for (std::size_t i = 0; i < pos_ && i < s_.size(); ++i) {
    if (s_[i] == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  throw JsonReadError(std::string(what) + " at line " + std::to_string(line) + " column " +
                      std::to_string(column));
}

void JsonReader::fail_missing(std::string_view field) const {
  fail("missing field `" + std::string(field) + "`");
}

void JsonReader::fail_type(std::string_view expected) {
  const std::size_t at = pos_;
  std::string found = describe_next();
  pos_ = at;
  fail("invalid type: " + found + ", expected " + std::string(expected));
}

std::string JsonReader::describe_next() {
  switch (peek()) {
    case Type::Null: return "null";
    case Type::Bool: return s_[pos_] == 't' ? "boolean `true`" : "boolean `false`";
    case Type::Array: return "sequence";
    case Type::Object: return "map";
    case Type::String: {
      std::string buf;
      return "string \"" + excerpt(scan_string(buf)) + "\"";
    }
    case Type::Number: {
      const Number n = scan_number();
      return (n.integral ? "integer `" : "floating point `") + std::string(n.text) + "`";
    }
  }
  return "value";
}

JsonReader::Type JsonReader::peek() {
  switch (next_char()) {
    case 'n': return Type::Null;
    case 't':
    case 'f': return Type::Bool;
    case '"': return Type::String;
    case '[': return Type::Array;
    case '{': return Type::Object;
    default: break;
  }
  if (s_[pos_] == '-' || is_digit(s_[pos_])) return Type::Number;
  fail("expected value");
}

void JsonReader::expect_literal(std::string_view lit) {
  if (s_.substr(pos_, lit.size()) != lit) fail("expected value");
  pos_ += lit.size();
}

bool JsonReader::try_null() {
  if (next_char() != 'n') return false;
  expect_literal("null");
  return true;
}

bool JsonReader::read_bool() {
  if (peek() != Type::Bool) fail_type("a boolean");
  const bool v = s_[pos_] == 't';
  expect_literal(v ? "true" : "false");
  return v;
}

JsonReader::Number JsonReader::scan_number() {
  // Local cursor: the loop stays in registers instead of writing pos_ back per byte.
  const char* const begin = s_.data() + pos_;
  const char* const end = s_.data() + s_.size();
  const char* p = begin;
  const auto invalid = [&] {
    pos_ = static_cast<std::size_t>(p - s_.data());
    fail("invalid number");
  };
  Number n;
  n.integral = true;
  int counted = 0;  // significant digits accumulated
  const auto take = [&](char c) {
    if (n.digits == 0 && c == '0') return;  // leading zeros add nothing
    if (counted < 19) {
      n.digits = n.digits * 10 + static_cast<unsigned>(c - '0');
      ++counted;
    } else {
      counted = 20;  // too long for the fast path
    }
  };
  if (p < end && *p == '-') {
    n.negative = true;
    ++p;
  }
  if (p >= end || !is_digit(*p)) invalid();
  if (*p == '0') {
    ++p;
  } else {
    while (p < end && is_digit(*p)) take(*p++);
  }
  int fraction = 0;
  if (p < end && *p == '.') {
    n.integral = false;
    ++p;
    if (p >= end || !is_digit(*p)) invalid();
    while (p < end && is_digit(*p)) {
      take(*p++);
      ++fraction;
    }
  }
  int exponent = 0;
  bool exponent_ok = true;
  if (p < end && (*p == 'e' || *p == 'E')) {
    n.integral = false;
    ++p;
    bool minus = false;
    if (p < end && (*p == '+' || *p == '-')) minus = *p++ == '-';
    if (p >= end || !is_digit(*p)) invalid();
    while (p < end && is_digit(*p)) {
      if (exponent < 10000) exponent = exponent * 10 + (*p - '0');
      else exponent_ok = false;
      ++p;
    }
    if (minus) exponent = -exponent;
  }
  n.text = std::string_view(begin, static_cast<std::size_t>(p - begin));
  pos_ = static_cast<std::size_t>(p - s_.data());
  n.simple = counted <= 19 && exponent_ok;
  n.exp10 = exponent - fraction;
  return n;
}

namespace {

template <class Int>
bool parse_int(std::string_view text, Int& out) {
  const auto r = std::from_chars(text.data(), text.data() + text.size(), out);
  return r.ec == std::errc() && r.ptr == text.data() + text.size();
}

// Text that from_chars found out of range: an underflow reads as zero, an overflow fails.
bool underflows(std::string_view text) {
  long long exponent = 0;
  if (const auto e = text.find_first_of("eE"); e != std::string_view::npos) {
    std::string_view digits = text.substr(e + 1);
    if (!digits.empty() && digits[0] == '+') digits.remove_prefix(1);
    if (!parse_int(digits, exponent)) exponent = digits.starts_with('-') ? -100000 : 100000;
    text = text.substr(0, e);
  }
  if (text.starts_with('-')) text.remove_prefix(1);
  const auto dot = text.find('.');
  const std::string_view whole = text.substr(0, dot);
  long long magnitude = static_cast<long long>(whole.size());
  if (whole == "0") {
    magnitude = 0;
    if (dot != std::string_view::npos)
      for (std::size_t i = dot + 1; i < text.size() && text[i] == '0'; ++i) --magnitude;
  }
  return magnitude + exponent <= 0;
}

}  // namespace

template <class Int>
Int JsonReader::read_integer(std::string_view name) {
  if (peek() != Type::Number) fail_type(name);
  const std::size_t at = pos_;
  const Number n = scan_number();
  Int v = 0;
  const bool sign_ok = std::is_signed_v<Int> || !n.negative;
  if (!n.integral || !sign_ok || !parse_int(n.text, v)) {
    pos_ = at;
    if (!n.integral) fail_type(name);
    fail("invalid value: integer `" + std::string(n.text) + "`, expected " + std::string(name));
  }
  return v;
}

std::int32_t JsonReader::read_i32() { return read_integer<std::int32_t>("i32"); }
std::int64_t JsonReader::read_i64() { return read_integer<std::int64_t>("i64"); }
std::uint64_t JsonReader::read_u64() { return read_integer<std::uint64_t>("u64"); }

double JsonReader::read_f64() {
  if (peek() != Type::Number) fail_type("f64");
  const std::size_t at = pos_;
  const Number n = scan_number();
  // Digits and a power of ten that are both exact doubles: one division or multiplication
  // rounds correctly, as the full conversion below would.
  static constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                      1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                      1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  if (n.simple && n.digits <= (std::uint64_t{1} << 53) && n.exp10 >= -22 && n.exp10 <= 22) {
    const double m = static_cast<double>(n.digits);
    const double v = n.exp10 < 0 ? m / kPow10[-n.exp10] : m * kPow10[n.exp10];
    return n.negative ? -v : v;
  }
  double v = 0;
  const auto r = std::from_chars(n.text.data(), n.text.data() + n.text.size(), v);
  if (r.ec == std::errc::result_out_of_range) {
    if (!underflows(n.text)) {
      pos_ = at;
      fail("number out of range");
    }
    return n.text.starts_with('-') ? -0.0 : 0.0;
  }
  if (r.ec != std::errc() || r.ptr != n.text.data() + n.text.size()) {
    pos_ = at;
    fail("invalid number");
  }
  return v;
}

std::string_view JsonReader::scan_string(std::string& buf) {
  ++pos_;  // the opening quote
  const std::size_t start = pos_;
  bool escaped = false;
  for (;;) {
    if (pos_ >= s_.size()) fail("EOF while parsing a string");
    const unsigned char c = static_cast<unsigned char>(s_[pos_]);
    if (c == '"') break;
    if (c < 0x20) fail("control character (\\u0000-\\u001F) found while parsing a string");
    if (c == '\\') {
      if (!escaped) {
        buf.assign(s_.substr(start, pos_ - start));
        escaped = true;
      }
      ++pos_;
      if (pos_ >= s_.size()) fail("EOF while parsing a string");
      const char e = s_[pos_++];
      switch (e) {
        case '"': buf += '"'; break;
        case '\\': buf += '\\'; break;
        case '/': buf += '/'; break;
        case 'b': buf += '\b'; break;
        case 'f': buf += '\f'; break;
        case 'n': buf += '\n'; break;
        case 'r': buf += '\r'; break;
        case 't': buf += '\t'; break;
        case 'u': {
          auto hex4 = [this]() -> std::uint32_t {
            if (pos_ + 4 > s_.size()) fail("EOF while parsing a string");
            std::uint32_t v = 0;
            for (int k = 0; k < 4; ++k) {
              const int h = hex_value(s_[pos_ + static_cast<std::size_t>(k)]);
              if (h < 0) fail("invalid escape");
              v = v * 16 + static_cast<std::uint32_t>(h);
            }
            pos_ += 4;
            return v;
          };
          std::uint32_t cp = hex4();
          if (cp >= 0xDC00 && cp <= 0xDFFF) fail("lone trailing surrogate in hex escape");
          if (cp >= 0xD800 && cp <= 0xDBFF) {
            if (s_.substr(pos_, 2) != "\\u") fail("lone leading surrogate in hex escape");
            pos_ += 2;
            const std::uint32_t lo = hex4();
            if (lo < 0xDC00 || lo > 0xDFFF) fail("lone leading surrogate in hex escape");
            cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
          }
          append_utf8(buf, cp);
          break;
        }
        default: --pos_; fail("invalid escape");
      }
      continue;
    }
    std::size_t n = 1;
    if (c >= 0x80) {
      n = utf8_sequence(s_, pos_);
      if (n == 0) fail("invalid unicode code point");
    }
    if (escaped) buf.append(s_.substr(pos_, n));
    pos_ += n;
  }
  const std::string_view raw = s_.substr(start, pos_ - start);
  ++pos_;  // the closing quote
  if (escaped) return buf;
  return raw;
}

std::string JsonReader::read_string() {
  if (peek() != Type::String) fail_type("a string");
  return std::string(scan_string(scratch_));
}

std::size_t JsonReader::begin_object(std::string_view expected) {
  if (peek() != Type::Object) fail_type(expected);
  if (started_.size() >= kMaxNesting) fail("recursion limit exceeded");
  ++pos_;
  started_.push_back(false);
  return keys_.size();
}

bool JsonReader::next_key(std::size_t base, std::string_view& key) {
  skip_ws();
  if (pos_ >= s_.size()) fail("EOF while parsing an object");
  if (s_[pos_] == '}') return false;
  if (started_.back()) {
    if (s_[pos_] != ',') fail("expected `,` or `}`");
    ++pos_;
    skip_ws();
    if (pos_ >= s_.size()) fail("EOF while parsing an object");
    if (s_[pos_] == '}') fail("trailing comma");
  }
  started_.back() = true;
  if (s_[pos_] != '"') fail("key must be a string");
  const std::size_t at = pos_;
  key = scan_string(scratch_);
  if (key.data() == scratch_.data()) key = owned_.emplace_back(scratch_);
  for (std::size_t i = base; i < keys_.size(); ++i) {
    if (keys_[i] == key) {
      pos_ = at;
      fail("duplicate field `" + excerpt(key) + "`");
    }
  }
  keys_.push_back(key);
  skip_ws();
  if (pos_ >= s_.size() || s_[pos_] != ':') fail("expected `:`");
  ++pos_;
  return true;
}

void JsonReader::end_object(std::size_t base) {
  ++pos_;  // '}', seen by next_key
  keys_.resize(base);
  started_.pop_back();
  if (keys_.empty()) owned_.clear();
}

void JsonReader::begin_array(std::string_view expected) {
  if (peek() != Type::Array) fail_type(expected);
  if (started_.size() >= kMaxNesting) fail("recursion limit exceeded");
  ++pos_;
  started_.push_back(false);
}

bool JsonReader::next_element() {
  skip_ws();
  if (pos_ >= s_.size()) fail("EOF while parsing a list");
  if (s_[pos_] == ']') {
    ++pos_;
    started_.pop_back();
    return false;
  }
  if (started_.back()) {
    if (s_[pos_] != ',') fail("expected `,` or `]`");
    ++pos_;
    skip_ws();
    if (pos_ < s_.size() && s_[pos_] == ']') fail("trailing comma");
  }
  started_.back() = true;
  return true;
}

void JsonReader::skip() { skip_depth(started_.size()); }

void JsonReader::skip_depth(std::size_t depth) {
  switch (peek()) {
    case Type::Null: expect_literal("null"); return;
    case Type::Bool: (void)read_bool(); return;
    case Type::Number: (void)scan_number(); return;
    case Type::String: (void)scan_string(scratch_); return;
    case Type::Array:
      if (depth >= kMaxNesting) fail("recursion limit exceeded");
      read_array([&] { skip_depth(depth + 1); });
      return;
    case Type::Object:
      if (depth >= kMaxNesting) fail("recursion limit exceeded");
      read_object([&](std::string_view) { skip_depth(depth + 1); });
      return;
  }
}

nlohmann::json JsonReader::read_value() { return value_depth(started_.size()); }

nlohmann::json JsonReader::value_depth(std::size_t depth) {
  switch (peek()) {
    case Type::Null: expect_literal("null"); return nullptr;
    case Type::Bool: return read_bool();
    case Type::String: return std::string(scan_string(scratch_));
    case Type::Number: {
      const std::size_t at = pos_;
      const Number n = scan_number();
      if (n.integral) {
        std::int64_t i = 0;
        if (parse_int(n.text, i)) return i;
        std::uint64_t u = 0;
        if (parse_int(n.text, u)) return u;
      }
      pos_ = at;
      return read_f64();
    }
    case Type::Array: {
      if (depth >= kMaxNesting) fail("recursion limit exceeded");
      nlohmann::json out = nlohmann::json::array();
      read_array([&] { out.push_back(value_depth(depth + 1)); });
      return out;
    }
    case Type::Object: {
      if (depth >= kMaxNesting) fail("recursion limit exceeded");
      nlohmann::json out = nlohmann::json::object();
      read_object([&](std::string_view key) { out[std::string(key)] = value_depth(depth + 1); });
      return out;
    }
  }
  return nullptr;
}

void JsonReader::finish() {
  skip_ws();
  if (pos_ < s_.size()) fail("trailing characters");
}

}  // namespace quorvel::json
