#pragma once
// Reading values out of the JSON answers of market services.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "util/result.hpp"

namespace quorvel::wire {

// The body as one JSON value (only white space may follow it), read under the tree rules
// (json::kTreeRules: the last of repeated keys kept, 512 levels, "{what} at byte {n}"), or
// the reader's message, capped and stripped of control characters (it can quote the body).
Result<nlohmann::json> parse_json(std::string_view body);

// An error text that may carry outside bytes: at most 200 characters, controls blanked.
std::string capped_error_text(std::string_view text);

enum class TextNumbers { Trimmed, AsIs };

// A JSON number (integers converted), or a JSON text read as a decimal number (trimmed
// first or not); nothing for anything else or a text that does not read.
std::optional<double> json_decimal(const nlohmann::json& v, TextNumbers texts);

// json_decimal of a trimmed text or number when finite, else 0 (also for a missing member).
double json_number_or_zero(const nlohmann::json* v);

// A JSON integer that fits a signed 64-bit integer (floating-point numbers do not).
std::optional<std::int64_t> json_int64(const nlohmann::json& v);

// The member `key` of an object, or null when `v` is not an object or lacks it.
const nlohmann::json* json_member(const nlohmann::json& v, std::string_view key);

}  // namespace quorvel::wire
