#pragma once
// Percent-encoding: outside input placed in a URL can never change its path or query.

#include <string>
#include <string_view>

#include "providers/http/http_types.hpp"

namespace quorvel::http {

// Every byte except A-Z a-z 0-9 - . _ ~ becomes %XX.
std::string percent_encode(std::string_view s);

// "k1=v1&k2=v2" with keys and values percent-encoded.
std::string encode_query(const QueryPairs& pairs);

// Appends the encoded query with '?' or '&'.
std::string with_query(std::string url, const QueryPairs& pairs);

}  // namespace quorvel::http
