#pragma once
// Requests and responses of the HTTP layer that every outside service goes through.

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quorvel::http {

struct Header {
  std::string name;
  std::string value;
};

// Query pairs in order; every key and value is percent-encoded on the wire.
using QueryPairs = std::vector<std::pair<std::string, std::string>>;

enum class Method { Get, Post };

struct Request {
  Method method = Method::Get;
  // A path joined to the client's base address ("/v1/klines"); for a client without a base
  // address, a whole http(s) URL.
  std::string url;
  QueryPairs query;
  std::vector<Header> headers;
  std::string body;          // Post only
  std::string content_type;  // Post only
  // A request that carries a key or a token never follows a redirect (also implied by an
  // Authorization, Proxy-Authorization, Cookie or X-api-key header).
  bool sends_credential = false;
  bool follow_redirects = false;
  // Replaces the client's total time-out for this request.
  std::optional<std::chrono::milliseconds> timeout;
};

struct Response {
  long status = 0;
  std::string body;          // the bytes as received (transfer encodings undone)
  std::string content_type;  // empty when the server sent none
  // When the status line and headers had arrived, before the body was read (steady clock).
  std::chrono::steady_clock::time_point headers_at{};

  bool success() const { return status >= 200 && status <= 299; }
  // The body decoded by its declared charset (GBK family through GB18030), else as
  // `fallback_charset`; undecodable bytes become U+FFFD.
  std::string text(std::string_view fallback_charset = "utf-8") const;
  // The body as UTF-8 with invalid sequences replaced, whatever the declared charset.
  std::string text_lossy_utf8() const;
};

}  // namespace quorvel::http
