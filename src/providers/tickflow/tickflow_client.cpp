/*
 * Sets the production options and builds the client from them. The overload without arguments
 * passes those options on and takes the header's default wait and clock, so both ways of building
 * share one path.
 */
#include "providers/tickflow/tickflow_client.hpp"

namespace quorvel {

http::ClientOptions tickflow_client_options() {
  http::ClientOptions o;
  o.service = "tickflow";
  o.base_url = kTickFlowBaseUrl;
  o.connect_timeout = std::chrono::seconds(8);
  o.total_timeout = std::chrono::seconds(25);
  o.user_agent = kTickFlowUserAgent;
  return o;
}

Result<std::unique_ptr<TickFlowClient>> build_tickflow_client() {
  return build_tickflow_client(tickflow_client_options());
}

Result<std::unique_ptr<TickFlowClient>> build_tickflow_client(http::ClientOptions options, WaitFn wait,
                                                              std::function<MonotonicInstant()> clock) {
  // The HTTP client comes first because it can fail; no TickFlowClient exists until it has
  // succeeded.
  auto web = http::Client::build(std::move(options));
  if (!web) return err("building the TickFlow HTTP client failed: " + web.error());
  return std::make_unique<TickFlowClient>(std::move(*web), std::move(wait), std::move(clock));
}

}  // namespace quorvel
