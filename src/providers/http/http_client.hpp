#pragma once
// The HTTP client of one outside service: its base address (a setting, overridable by
// QUORVEL_<SERVICE>_BASE_URL), time-outs, user agent and default headers. Requests are
// awaited from coroutines; the transfer itself runs on the client's own transport thread.
// Failures are texts of our own ("请求超时", ...), never libcurl's.

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <boost/asio/async_result.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "providers/http/http_types.hpp"
#include "util/result.hpp"

namespace quorvel::http {

class Transport;

struct ClientOptions {
  // Names the environment override: "sina_global" reads QUORVEL_SINA_GLOBAL_BASE_URL.
  std::string service;
  // "https://host[:port][/prefix]"; empty for a client that is given whole URLs.
  std::string base_url;
  std::chrono::milliseconds connect_timeout{std::chrono::seconds(5)};
  std::chrono::milliseconds total_timeout{std::chrono::seconds(15)};
  std::string user_agent = "Mozilla/5.0 (Windows NT 10.0; Win64; x64) Quorvel/0.1";
  std::vector<Header> default_headers;
  // A PEM file of trusted roots that replaces the system store (tests); peers are always
  // verified.
  std::string ca_file;
  std::size_t max_body_bytes = 64u << 20;
};

class Client {
public:
  // Fails on a malformed base address (after the environment override) or header.
  static Result<Client> build(ClientOptions options);

  const std::string& base_url() const { return options_.base_url; }
  const ClientOptions& options() const { return options_; }

  // The response (any status) or a failure text.
  boost::asio::awaitable<Result<Response>> send(Request request) const;
  boost::asio::awaitable<Result<Response>> get(std::string url, QueryPairs query = {},
                                               std::vector<Header> headers = {}) const;

  // The final URL of a request (for diagnostics of our own; may hold query values).
  Result<std::string> resolve_url(const Request& request) const;

private:
  Client(ClientOptions options, std::shared_ptr<Transport> transport)
      : options_(std::move(options)), transport_(std::move(transport)) {}
  void start(Request request, std::function<void(Result<Response>)> done) const;

  ClientOptions options_;
  std::shared_ptr<Transport> transport_;
};

// "QUORVEL_<SERVICE>_BASE_URL" for a service name.
std::string base_url_variable(std::string_view service);

// Header names must be tokens; values must not hold control characters (tab excepted).
Result<void> check_header(const Header& h);

}  // namespace quorvel::http
