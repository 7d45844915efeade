#include "providers/http/url_encoding.hpp"

#include <memory>

#include <curl/curl.h>

#include "util/text.hpp"

namespace quorvel::http {

std::string percent_encode(std::string_view s) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(s.size() * 3);
  for (unsigned char c : s) {
    const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                            c == '.' || c == '_' || c == '~';
    if (unreserved) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

std::string encode_query(const QueryPairs& pairs) {
  std::string out;
  for (const auto& [k, v] : pairs) {
    if (!out.empty()) out += '&';
    out += percent_encode(k);
    out += '=';
    out += percent_encode(v);
  }
  return out;
}

std::string with_query(std::string url, const QueryPairs& pairs) {
  if (pairs.empty()) return url;
  url += url.find('?') == std::string::npos ? '?' : '&';
  url += encode_query(pairs);
  return url;
}

std::optional<UrlTarget> url_target(const std::string& url) {
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> u(curl_url(), &curl_url_cleanup);
  if (!u || curl_url_set(u.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return std::nullopt;
  auto part = [&](CURLUPart which, std::string* out) {
    char* text = nullptr;
    const bool present = curl_url_get(u.get(), which, &text, 0) == CURLUE_OK && text != nullptr;
    if (present && out) *out = text;
    curl_free(text);
    return present;
  };
  UrlTarget t;
  if (!part(CURLUPART_SCHEME, &t.scheme) || !part(CURLUPART_HOST, &t.host)) return std::nullopt;
  t.scheme = ascii_lower(t.scheme);
  t.host = ascii_lower(t.host);
  t.has_user_info = part(CURLUPART_USER, nullptr) || part(CURLUPART_PASSWORD, nullptr);
  return t;
}

}  // namespace quorvel::http
