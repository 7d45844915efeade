#include "providers/wire/wire_json.hpp"

#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "json/json_value.hpp"
#include "providers/http/body_decoding.hpp"
#include "util/number_reading.hpp"

namespace quorvel::wire {

Result<nlohmann::json> parse_json(std::string_view body) {
  auto r = json::read_json(body, json::kTreeRules);
  if (!r) return err(capped_error_text(r.error()));
  return r;
}

std::string capped_error_text(std::string_view text) { return http::body_excerpt(text, 200); }

std::optional<double> json_decimal(const nlohmann::json& v, TextNumbers texts) {
  if (v.is_number()) return v.get<double>();
  if (v.is_string()) {
    const auto& s = v.get_ref<const std::string&>();
    return texts == TextNumbers::Trimmed ? read_trimmed_decimal(s) : read_decimal(s);
  }
  return std::nullopt;
}

double json_number_or_zero(const nlohmann::json* v) {
  if (v == nullptr) return 0;
  const auto d = json_decimal(*v, TextNumbers::Trimmed);
  return d && std::isfinite(*d) ? *d : 0.0;
}

std::optional<std::int64_t> json_int64(const nlohmann::json& v) {
  if (v.is_number_unsigned()) {
    const auto u = v.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(u);
  }
  if (v.is_number_integer()) return v.get<std::int64_t>();
  return std::nullopt;
}

const nlohmann::json* json_member(const nlohmann::json& v, std::string_view key) {
  if (!v.is_object()) return nullptr;
  const auto it = v.find(key);
  return it == v.end() ? nullptr : &*it;
}

}  // namespace quorvel::wire
