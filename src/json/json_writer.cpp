/*
 * Appends JSON text to a string as the calls come, without building a tree. Values, keys and
 * opening brackets first pass through separate, which decides on the comma from after_key_ and
 * from first_, a stack with one flag per open container. Begin and end calls must pair up: an end
 * call pops the stack without checking which bracket was opened.
 */
#include "json/json_writer.hpp"

#include "json/number_text.hpp"

#include <charconv>
#include <cmath>
#include <cstring>

#include "util/text.hpp"

namespace quorvel::json {

void write_double(std::string& out, double v) {
  char buf[kMaxNumberChars];
  // put_double returns the end of what it wrote, so the difference is the length and no terminator
  // is needed.
  out.append(buf, static_cast<std::size_t>(put_double(buf, v) - buf));
}

void write_int(std::string& out, std::int64_t v) {
  char buf[kMaxNumberChars];
  out.append(buf, static_cast<std::size_t>(put_int(buf, v) - buf));
}

void write_uint(std::string& out, std::uint64_t v) {
  char buf[kMaxNumberChars];
  out.append(buf, static_cast<std::size_t>(put_uint(buf, v) - buf));
}

// Copies plain runs whole and stops only at bytes that need a decision. Valid multi-byte sequences
// pass unchanged.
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
      const std::size_t n = utf8_sequence_length(s, j);
      if (n == 0) {
        // An invalid byte is replaced by U+FFFD, so the output stays valid UTF-8.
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

// In {"a":1,"b":2} the key a finds the flag true and writes no comma, b finds it false and writes
// one, and the values 1 and 2 only clear after_key_.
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
// The text goes in unchecked and must be one complete JSON value.
JsonWriter& JsonWriter::raw(std::string_view json) {
  separate();
  out_ += json;
  return *this;
}

}  // namespace quorvel::json
