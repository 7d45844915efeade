#pragma once
// JSON values held inside records, as stored text: compact, object keys in ascending
// byte order at every depth.

#include <string>
#include <string_view>

#include "storage/records.hpp"

namespace quorvel {

std::string canonical_json(const JsonValue& v);
// One JSON value with optional surrounding whitespace; anything else (empty text,
// broken JSON, trailing text) gives the fallback.
JsonValue parse_stored_json(std::string_view text, JsonValue fallback);

}  // namespace quorvel
