#pragma once
// A strict JSON reader that builds nlohmann::json values several times faster than
// nlohmann's own parser (whose number lexing dominates on bar answers). Same values: the
// grammar of RFC 8259, UTF-8 checked, positive integers unsigned, negative ones signed,
// integers that overflow and all other numbers as correctly rounded doubles (a number too
// large for a double is refused), the last of repeated object keys kept.

#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "util/result.hpp"

namespace quorvel::wire {

// One JSON value filling the text (white space around it allowed), or "{what} at byte {n}".
// Nesting deeper than 512 levels is refused.
Result<nlohmann::json> read_json(std::string_view text);

}  // namespace quorvel::wire
