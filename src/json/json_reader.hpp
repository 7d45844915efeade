#pragma once
// A pull reader over one JSON text: typed records are decoded straight from the bytes in
// one pass, without an intermediate tree. Keys are matched exactly; a key repeated in one
// object, a value of the wrong type, an integer out of its range or anything but white
// space after the value fails with a JsonReadError ("invalid type: string \"x\", expected
// i32 at line 1 column 9"). The untyped trees (read_value, json_value.hpp) and the row
// streaming (json_rows.hpp) are built on it; ReadOptions say how strict it is.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "json/json_depth.hpp"
#include "util/number_reading.hpp"

namespace quorvel::json {

struct JsonReadError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

enum class DuplicateKeys {
  Refuse,    // "duplicate field `k`"
  KeepLast,  // each member is handed over; a tree keeps the last value of a key
};

enum class ErrorStyle {
  LineColumn,  // "duplicate field `k` at line 1 column 11", the texts of the record decoders
  ByteOffset,  // "unexpected end of text at byte 12"
};

struct ReadOptions {
  DuplicateKeys duplicate_keys = DuplicateKeys::Refuse;
  // Arrays and objects nested deeper than this are refused.
  std::size_t max_depth = kMaxNesting;
  // A number too large for a double is refused also where it is skipped, not only where
  // it is read.
  bool check_skipped_numbers = false;
  ErrorStyle errors = ErrorStyle::LineColumn;
};

// Typed records (the default): repeated keys refused, 256 levels, line and column.
inline constexpr ReadOptions kRecordRules{};

// Untyped answers read as nlohmann's own parser reads them (the quote and chart services):
// the last of repeated keys kept, 512 levels, a number beyond a double refused wherever it
// stands, byte offsets.
inline constexpr ReadOptions kTreeRules{DuplicateKeys::KeepLast, 512, true, ErrorStyle::ByteOffset};

// A number as written, with its correctly rounded value.
struct JsonNumber {
  std::string_view text;
  bool integral = false;  // no fraction and no exponent
  double value = 0;
};

class JsonReader {
public:
  enum class Type { Null, Bool, Number, String, Array, Object };

  // The reader keeps a view of the text, which must outlive it.
  explicit JsonReader(std::string_view text, const ReadOptions& options = kRecordRules) : s_(text), options_(options) {}
  explicit JsonReader(const char* text, const ReadOptions& options = kRecordRules)
      : JsonReader(std::string_view(text), options) {}
  // A temporary string dies before the reader reads it.
  JsonReader(std::string&&, const ReadOptions& = kRecordRules) = delete;

  // The type of the next value (white space skipped); fails at the end of the text.
  Type peek();
  // Consumes a null when one comes next.
  bool try_null();

  bool read_bool();
  std::int32_t read_i32();
  std::int64_t read_i64();
  std::uint64_t read_u64();
  // Any JSON number, integer or decimal.
  double read_f64();
  // Any JSON number with its text; out of a double's range fails as read_f64 does.
  JsonNumber read_number();
  std::string read_string();
  // A string without a copy: a view into the text when the string holds no escape, else
  // valid until the next string is read.
  std::string_view read_string_view();

  // Optional fields: null gives none.
  std::optional<std::int32_t> read_opt_i32() { return try_null() ? std::nullopt : std::optional(read_i32()); }
  std::optional<std::int64_t> read_opt_i64() { return try_null() ? std::nullopt : std::optional(read_i64()); }
  std::optional<double> read_opt_f64() { return try_null() ? std::nullopt : std::optional(read_f64()); }
  std::optional<std::string> read_opt_string() { return try_null() ? std::nullopt : std::optional(read_string()); }

  // Skips one value of any type.
  void skip();
  // One value as an untyped tree: positive integers unsigned, negative ones signed, other
  // numbers (and integers beyond 64 bits) doubles; repeated keys as the options say.
  nlohmann::json read_value();

  // Calls on_member(key) for each member; it must read or skip the member's value. The key
  // stays valid while the reader lives.
  template <class F>
  void read_object(F&& on_member, std::string_view expected = "a map") {
    const std::size_t base = begin_object(expected);
    std::string_view key;
    for (bool started = false; next_key(base, started, key); started = true) on_member(key);
    end_object(base);
  }

  // Calls on_element() for each element; it must read or skip it.
  template <class F>
  void read_array(F&& on_element, std::string_view expected = "a sequence") {
    begin_array(expected);
    for (bool started = false; next_element(started); started = true) on_element();
  }

  // Only white space may follow the value.
  void finish();

  [[noreturn]] void fail(std::string_view what) const;
  [[noreturn]] void fail_type(std::string_view expected);
  [[noreturn]] void fail_missing(std::string_view field) const;

private:
  struct Number {
    std::string_view text;
    DecimalScan scan;
  };
  // What can be wrong with the text itself; worded by the error style.
  enum class Fault : std::uint8_t;

  static bool is_ws(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

  template <class Int>
  Int read_integer(std::string_view name);
  void skip_ws() {
    while (pos_ < s_.size() && is_ws(s_[pos_])) ++pos_;
  }
  char next_char() {
    skip_ws();
    if (pos_ >= s_.size()) fault_end();
    return s_[pos_];
  }
  [[noreturn]] void fault_end() const;
  [[noreturn]] void fault_not_a_value() const;
  [[noreturn]] void fault_element() const;
  [[noreturn]] void fault_too_deep() const;
  void expect_literal(std::string_view lit);
  // Inlined where they are used (json_reader.cpp), so that a scan stays in registers.
  [[gnu::always_inline]] inline Number scan_number();
  [[gnu::always_inline]] inline double number_value(const Number& n, std::size_t at);
  // Decodes a string at pos_ (on the opening quote); a view into the text when it holds
  // no escape, else into `buf`.
  std::string_view scan_string(std::string& buf);
  std::string describe_next();
  [[noreturn]] void fault(Fault f) const;
  [[noreturn]] void fault_at(Fault f, std::size_t line_column_at, std::size_t byte_at) const;
  static std::pair<std::string_view, std::string_view> wording(Fault f);
  [[noreturn]] void fail_at(std::string_view what, std::size_t at) const;

  std::size_t begin_object(std::string_view expected) {
    if (peek() != Type::Object) fail_type(expected);
    open_container();
    ++objects_;
    return keys_.size();
  }
  // The next member's key, or false at the closing brace; `started`: a member came before.
  bool next_key(std::size_t base, bool started, std::string_view& key);
  void end_object(std::size_t base) {
    ++pos_;  // '}', seen by next_key
    keys_.resize(base);
    --depth_;
    if (--objects_ == 0) owned_.clear();  // no key is held any more
  }
  void begin_array(std::string_view expected) {
    if (peek() != Type::Array) fail_type(expected);
    open_container();
  }
  void open_container() {
    if (depth_ >= options_.max_depth) fault_too_deep();
    ++pos_;
    ++depth_;
  }
  // Whether another element follows (its separator consumed), or false at the closing
  // bracket; `started`: an element came before.
  bool next_element(bool started) {
    skip_ws();
    if (pos_ < s_.size()) {
      const char c = s_[pos_];
      if (c == ']') {
        ++pos_;
        --depth_;
        return false;
      }
      if (!started) return true;
      if (c == ',') {
        ++pos_;
        skip_ws();
        if (pos_ < s_.size() && s_[pos_] == ']') fault_element();
        return true;
      }
    }
    fault_element();
  }

  std::string_view s_;
  ReadOptions options_;
  std::size_t pos_ = 0;
  std::string scratch_;
  // Keys of the objects being read, innermost last (only when repeated keys are refused);
  // escaped keys live in owned_ until the outermost object closes.
  std::vector<std::string_view> keys_;
  std::deque<std::string> owned_;
  std::size_t depth_ = 0;    // arrays and objects open
  std::size_t objects_ = 0;  // objects open
  // The elements of the arrays being built by read_value, one list per depth (kept between
  // arrays so that each array is allocated once, at its final size).
  std::vector<std::vector<nlohmann::json>> elements_;
};

inline JsonReader::Type JsonReader::peek() {
  skip_ws();
  if (pos_ >= s_.size()) fault_end();
  switch (s_[pos_]) {
    case 'n': return Type::Null;
    case 't':
    case 'f': return Type::Bool;
    case '"': return Type::String;
    case '[': return Type::Array;
    case '{': return Type::Object;
    case '-':
    case '0':
    case '1':
    case '2':
    case '3':
    case '4':
    case '5':
    case '6':
    case '7':
    case '8':
    case '9': return Type::Number;
    default: fault_not_a_value();
  }
}

inline bool JsonReader::try_null() {
  if (next_char() != 'n') return false;
  expect_literal("null");
  return true;
}

}  // namespace quorvel::json
