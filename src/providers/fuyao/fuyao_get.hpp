#pragma once
// The one road to the Fuyao data API: a GET carrying the user's key in "X-api-key", at most
// three attempts (HTTP 429 and business code 4001 retried after 600 ms x attempt), the
// response envelope unwrapped, every failure one Chinese text.
//
// The key goes only in that header, only over HTTPS (plain http only to 127.0.0.1, for the
// loopback fakes of the tests), never after a redirect, and never into an error text; a key
// holding control characters or line breaks is refused before any request.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "json/json_reader.hpp"
#include "providers/fuyao/fuyao_client.hpp"
#include "providers/fuyao/fuyao_records.hpp"
#include "providers/http/http_types.hpp"
#include "util/result.hpp"

namespace quorvel {

// The list payload of every Fuyao answer but the financial indicators.
template <class T>
struct ItemsContainer {
  std::optional<std::int64_t> timestamp;  // the service's time stamp, passed on unchanged
  std::vector<T> item;                    // absent: empty
};

// What the request procedure needs of a decoded envelope; the payload itself is kept by
// the decoder.
struct EnvelopeHead {
  std::int32_t code = 0;
  std::optional<std::string> message;
  bool has_data = false;
};

// Reads one whole answer ({"code", "message", "data"} and nothing after it). `read_data`
// is called for a "data" that is not null and must consume it.
EnvelopeHead read_fuyao_envelope(std::string_view body, const std::function<void(json::JsonReader&)>& read_data);

// The request procedure: address, key header, attempts, waits and failure texts. `decode`
// decodes a 2xx body (throwing json::JsonReadError), keeping the payload itself.
using EnvelopeDecoder = std::function<EnvelopeHead(std::string_view body)>;
boost::asio::awaitable<Result<void>> fuyao_request(const FuyaoClient& client, std::string api_key, std::string path,
                                                   http::QueryPairs query, const EnvelopeDecoder& decode);

// True when a request to `url` may carry the key: https, or plain http to 127.0.0.1.
bool fuyao_key_transport_allowed(std::string_view url);

template <class T>
ItemsContainer<T> read_items_container(json::JsonReader& r) {
  ItemsContainer<T> c;
  r.read_object(
      [&](std::string_view key) {
        if (key == "timestamp") {
          c.timestamp = r.read_opt_i64();
        } else if (key == "item") {
          r.read_array([&] { read_fuyao_row(r, c.item.emplace_back()); });
        } else {
          r.skip();
        }
      },
      "struct ItemsContainer");
  return c;
}

// One GET through the procedure, its "data" read as an ItemsContainer of T (a Raw* row or
// nlohmann::json for untyped rows).
template <class T>
boost::asio::awaitable<Result<ItemsContainer<T>>> fuyao_get(const FuyaoClient& client, std::string api_key,
                                                            std::string path, http::QueryPairs query) {
  std::optional<ItemsContainer<T>> data;
  const EnvelopeDecoder decode = [&data](std::string_view body) {
    data.reset();
    return read_fuyao_envelope(body, [&data](json::JsonReader& r) { data = read_items_container<T>(r); });
  };
  auto done = co_await fuyao_request(client, std::move(api_key), std::move(path), std::move(query), decode);
  if (!done) co_return Error{done.error()};
  co_return std::move(*data);
}

// The same procedure with the envelope's whole "data" as one untyped value (the financial
// indicators).
boost::asio::awaitable<Result<nlohmann::json>> fuyao_get_value(const FuyaoClient& client, std::string api_key,
                                                               std::string path, http::QueryPairs query);

}  // namespace quorvel
