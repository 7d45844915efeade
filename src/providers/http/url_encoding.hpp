#pragma once
// Percent-encoding: outside input placed in a URL can never change its path or query.

#include <optional>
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

// Where a URL leads, as libcurl reads it when it connects: scheme and host in lower case,
// and whether it names a user or a password. None when libcurl cannot read it.
struct UrlTarget {
  std::string scheme;
  std::string host;
  bool has_user_info = false;
};
std::optional<UrlTarget> url_target(const std::string& url);

}  // namespace quorvel::http
