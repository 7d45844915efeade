#pragma once
// A pull reader over one JSON text: typed records are decoded straight from the bytes in
// one pass, without an intermediate tree. Keys are matched exactly; a key repeated in one
// object, a value of the wrong type, an integer out of its range or anything but white
// space after the value fails with a JsonReadError ("invalid type: string \"x\", expected
// i32 at line 1 column 9").

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace quorvel::json {

struct JsonReadError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class JsonReader {
public:
  enum class Type { Null, Bool, Number, String, Array, Object };

  explicit JsonReader(std::string_view text) : s_(text) {}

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
  std::string read_string();

  // Optional fields: null gives none.
  std::optional<std::int32_t> read_opt_i32() { return try_null() ? std::nullopt : std::optional(read_i32()); }
  std::optional<std::int64_t> read_opt_i64() { return try_null() ? std::nullopt : std::optional(read_i64()); }
  std::optional<double> read_opt_f64() { return try_null() ? std::nullopt : std::optional(read_f64()); }
  std::optional<std::string> read_opt_string() {
    return try_null() ? std::nullopt : std::optional(read_string());
  }

  // Skips one value of any type.
  void skip();
  // One value as an untyped tree; repeated keys fail here too.
  nlohmann::json read_value();

  // Calls on_member(key) for each member; it must read or skip the member's value. The key
  // stays valid while the reader lives.
  template <class F>
  void read_object(F&& on_member, std::string_view expected = "a map") {
    const std::size_t base = begin_object(expected);
    std::string_view key;
    while (next_key(base, key)) on_member(key);
    end_object(base);
  }

  // Calls on_element() for each element; it must read or skip it.
  template <class F>
  void read_array(F&& on_element, std::string_view expected = "a sequence") {
    begin_array(expected);
    while (next_element()) on_element();
  }

  // Only white space may follow the value.
  void finish();

  [[noreturn]] void fail(std::string_view what) const;
  [[noreturn]] void fail_type(std::string_view expected);
  [[noreturn]] void fail_missing(std::string_view field) const;

private:
  struct Number {
    std::string_view text;
    bool integral = false;
    // The value as digits x 10^exp10 when the digits fit 19 decimal places (for the exact
    // fast path of short numbers).
    bool simple = false;
    bool negative = false;
    std::uint64_t digits = 0;
    int exp10 = 0;
  };

  template <class Int>
  Int read_integer(std::string_view name);
  void skip_ws();
  char next_char();
  void expect_literal(std::string_view lit);
  Number scan_number();
  // Decodes a string at pos_ (on the opening quote); a view into the text when it holds
  // no escape, else into `buf`.
  std::string_view scan_string(std::string& buf);
  std::string describe_next();
  void skip_depth(std::size_t depth);
  nlohmann::json value_depth(std::size_t depth);

  std::size_t begin_object(std::string_view expected);
  bool next_key(std::size_t base, std::string_view& key);
  void end_object(std::size_t base);
  void begin_array(std::string_view expected);
  bool next_element();

  std::string_view s_;
  std::size_t pos_ = 0;
  std::string scratch_;
  // Keys of the objects being read, innermost last; escaped keys live in owned_.
  std::vector<std::string_view> keys_;
  std::deque<std::string> owned_;
  // Per open container: whether an element/member has been read.
  std::vector<bool> started_;
};

}  // namespace quorvel::json
