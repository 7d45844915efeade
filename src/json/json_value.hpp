#pragma once
// One JSON text as an untyped tree (nlohmann::json), read by the pull reader.

#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "json/json_reader.hpp"
#include "util/result.hpp"

namespace quorvel::json {

// The one value filling the text (white space around it allowed), or the reader's failure
// text. What is refused, and how failures are worded, is the caller's choice of rules.
Result<nlohmann::json> read_json(std::string_view text, const ReadOptions& rules);

}  // namespace quorvel::json
