/*
 * Sets the Fuyao client's service name, address, user agent and time limits, then builds the HTTP
 * client from them and pairs it with the wait used between attempts.
 */
#include "providers/fuyao/fuyao_client.hpp"

namespace quorvel {

http::ClientOptions fuyao_client_options() {
  http::ClientOptions o;
  o.service = "fuyao";
  o.base_url = kFuyaoBaseUrl;
  o.connect_timeout = std::chrono::seconds(15);
  o.total_timeout = std::chrono::seconds(15);
  o.user_agent = kFuyaoUserAgent;
  return o;
}

Result<FuyaoClient> build_fuyao_client() { return build_fuyao_client(fuyao_client_options()); }

Result<FuyaoClient> build_fuyao_client(http::ClientOptions options, WaitFn wait) {
  auto http = http::Client::build(std::move(options));
  // Passes the HTTP client's own failure text on.
  if (!http) return err("building the Fuyao HTTP client failed: " + http.error());
  return FuyaoClient{std::move(*http), std::move(wait)};
}

}  // namespace quorvel
