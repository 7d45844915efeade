#pragma once
// Reading typed values out of parsed JSON with the error wording the page expects
// ("invalid type: integer `5`, expected a string", "missing field `id`", ...).

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace quorvel::decode {

using Json = nlohmann::json;

struct DecodeError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// "null", "boolean `true`", "integer `5`", "floating point `1.5`", "string \"x\"",
// "sequence", "map".
std::string describe(const Json& v);
[[noreturn]] void invalid_type(const Json& v, std::string_view expected);

std::string as_string(const Json& v);
bool as_bool(const Json& v);
std::int64_t as_i64(const Json& v);
// Non-negative integers; `expected` names the target ("u64", "usize", "u32").
std::uint64_t as_u64(const Json& v, std::string_view expected = "u64");
// Any JSON number (integers widen to double).
double as_f64(const Json& v);
// Optional fields: absent or null give none.
template <class F>
auto as_optional(const Json* v, F&& read) -> std::optional<decltype(read(*v))> {
  if (v == nullptr || v->is_null()) return std::nullopt;
  return read(*v);
}

template <class F>
auto as_list(const Json& v, F&& elem) -> std::vector<decltype(elem(v))> {
  if (!v.is_array()) invalid_type(v, "a sequence");
  std::vector<decltype(elem(v))> out;
  out.reserve(v.size());
  for (const auto& e : v) out.push_back(elem(e));
  return out;
}

std::vector<std::string> as_string_list(const Json& v);

// A record given as an object keyed by field name, or as an array of the values in
// declaration order.
class RecordReader {
public:
  RecordReader(const Json& v, std::string_view struct_name, std::initializer_list<std::string_view> fields);
  // The reader keeps a reference to the value: a temporary would die before it is read.
  RecordReader(Json&&, std::string_view, std::initializer_list<std::string_view>) = delete;
  // The member of field i (in declaration order); throws "missing field `name`".
  const Json& required(std::size_t i) const;
  // nullptr when absent (objects only; arrays must hold every element).
  const Json* optional(std::size_t i) const;

private:
  const Json& v_;
  std::vector<std::string_view> fields_;
};

}  // namespace quorvel::decode
