#pragma once
// Compact JSON writer for answers of a fixed shape. Keys come out in the order they
// are written; every float goes through write_double so one value always reads the same.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::json {

// Shortest text that reads back to the same double: integral values keep a ".0",
// very large or small magnitudes use exponent form; NaN and infinities become null.
void write_double(std::string& out, double v);
// A JSON string literal, escaping quotes, backslashes and control characters.
// Invalid UTF-8 is replaced by U+FFFD so the output is always valid JSON.
void write_string(std::string& out, std::string_view s);
void write_int(std::string& out, std::int64_t v);
void write_uint(std::string& out, std::uint64_t v);

class JsonWriter {
public:
  JsonWriter() = default;
  explicit JsonWriter(std::size_t reserve) { out_.reserve(reserve); }

  JsonWriter& begin_object();
  JsonWriter& end_object();
  JsonWriter& begin_array();
  JsonWriter& end_array();
  JsonWriter& key(std::string_view k);

  JsonWriter& value(std::string_view s);
  JsonWriter& value(const char* s) { return value(std::string_view(s)); }
  JsonWriter& value(const std::string& s) { return value(std::string_view(s)); }
  JsonWriter& value(double v);
  JsonWriter& value(bool v);
  JsonWriter& value(std::int64_t v);
  JsonWriter& value(std::uint64_t v);
  JsonWriter& value(int v) { return value(static_cast<std::int64_t>(v)); }
  JsonWriter& value(unsigned v) { return value(static_cast<std::uint64_t>(v)); }
  JsonWriter& null();
  // An absent optional is written as null.
  template <class T>
  JsonWriter& value(const std::optional<T>& v) {
    return v ? value(*v) : null();
  }
  // Already-serialised JSON placed as one value.
  JsonWriter& raw(std::string_view json);

  // key(k) followed by value(v).
  template <class T>
  JsonWriter& field(std::string_view k, const T& v) {
    key(k);
    return value(v);
  }

  // Room for `bytes` more characters, for a caller about to write a long run.
  void reserve_more(std::size_t bytes) { out_.reserve(out_.size() + bytes); }

  const std::string& str() const& { return out_; }
  std::string str() && { return std::move(out_); }

private:
  void separate();
  std::string out_;
  std::vector<bool> first_;  // per open container: no element written yet
  bool after_key_ = false;
};

}  // namespace quorvel::json
