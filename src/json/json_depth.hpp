#pragma once
// A guard before parsing untrusted JSON: the parsed value is later written and walked
// recursively, so text nested deeper than any real message is refused unparsed.

#include <cstddef>
#include <string_view>

namespace quorvel::json {

inline constexpr std::size_t kMaxNesting = 256;

// True when arrays/objects in `text` nest deeper than `limit` (strings are skipped).
bool nesting_deeper_than(std::string_view text, std::size_t limit = kMaxNesting);

}  // namespace quorvel::json
