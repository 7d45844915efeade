/*
 * Turns parsed JSON nodes into C++ values by strict type tests, throwing DecodeError with a
 * message built from the offending value when a test fails. The scalar readers test the stored
 * type before converting, and end in invalid_type, which never returns, so they need no final
 * return. RecordReader checks a record's shape once, in its constructor; its lookups rely on that
 * and point into the caller's JSON, which must outlive them.
 */
#include "json/json_decode.hpp"

#include "json/json_writer.hpp"

#include <fmt/format.h>

namespace quorvel::decode {

std::string describe(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return fmt::format("boolean `{}`", v.get<bool>());
    case Json::value_t::number_integer: return fmt::format("integer `{}`", v.get<std::int64_t>());
    case Json::value_t::number_unsigned: return fmt::format("integer `{}`", v.get<std::uint64_t>());
    case Json::value_t::number_float: {
      std::string s;
      json::write_double(s, v.get<double>());
      return fmt::format("floating point `{}`", s);
    }
    case Json::value_t::string: {
      std::string s;
      json::write_string(s, v.get_ref<const std::string&>());
      return "string " + s;
    }
    case Json::value_t::array: return "sequence";
    case Json::value_t::object: return "map";
    default: return "value";
  }
}

void invalid_type(const Json& v, std::string_view expected) {
  throw DecodeError(fmt::format("invalid type: {}, expected {}", describe(v), expected));
}

std::string as_string(const Json& v) {
  if (!v.is_string()) invalid_type(v, "a string");
  return v.get<std::string>();
}

bool as_bool(const Json& v) {
  if (!v.is_boolean()) invalid_type(v, "a boolean");
  return v.get<bool>();
}

std::int64_t as_i64(const Json& v) {
  // nlohmann counts unsigned numbers as integers too: test them first.
  if (v.is_number_unsigned()) {
    const auto u = v.get<std::uint64_t>();
    // 9223372036854775808 is one past INT64_MAX; without this test the cast would make it
    // negative.
    if (u > static_cast<std::uint64_t>(INT64_MAX))
      throw DecodeError(fmt::format("invalid value: integer `{}`, expected i64", u));
    return static_cast<std::int64_t>(u);
  }
  if (v.is_number_integer()) return v.get<std::int64_t>();
  invalid_type(v, "i64");
}

std::uint64_t as_u64(const Json& v, std::string_view expected) {
  if (v.is_number_unsigned()) return v.get<std::uint64_t>();
  if (v.is_number_integer()) {
    // Only signed storage gets here: -1 has the right type but is out of range, hence "invalid
    // value" rather than "invalid type".
    const auto i = v.get<std::int64_t>();
    if (i < 0) throw DecodeError(fmt::format("invalid value: integer `{}`, expected {}", i, expected));
    return static_cast<std::uint64_t>(i);
  }
  invalid_type(v, expected);
}

double as_f64(const Json& v) {
  if (v.is_number_float()) return v.get<double>();
  // Integers beyond 2^53 may round: 9007199254740993 becomes 9007199254740992.
  if (v.is_number_unsigned()) return static_cast<double>(v.get<std::uint64_t>());
  if (v.is_number_integer()) return static_cast<double>(v.get<std::int64_t>());
  invalid_type(v, "f64");
}

std::vector<std::string> as_string_list(const Json& v) { return as_list(v, as_string); }

// Copies the field views, not their characters, so the names must outlive the reader, as string
// literals do.
RecordReader::RecordReader(const Json& v, std::string_view struct_name, std::initializer_list<std::string_view> fields)
    : v_(v), fields_(fields) {
  const std::string expected = fmt::format("struct {}", struct_name);
  if (v.is_array()) {
    // With three fields, arrays of two or four elements are refused, which keeps indices 0 to 2
    // valid in optional().
    if (v.size() < fields_.size())
      throw DecodeError(
          fmt::format("invalid length {}, expected struct {} with {} elements", v.size(), struct_name, fields_.size()));
    if (v.size() > fields_.size())
      throw DecodeError(fmt::format("invalid length {}, expected fewer elements in array", v.size()));
    return;
  }
  if (!v.is_object()) invalid_type(v, expected);
}

const Json* RecordReader::optional(std::size_t i) const {
  if (v_.is_array()) return &v_[i];
  auto it = v_.find(std::string(fields_[i]));
  return it == v_.end() ? nullptr : &*it;
}

// A member that is present but null is returned, not reported as missing.
const Json& RecordReader::required(std::size_t i) const {
  const Json* m = optional(i);
  if (m == nullptr) throw DecodeError(fmt::format("missing field `{}`", fields_[i]));
  return *m;
}

}  // namespace quorvel::decode
