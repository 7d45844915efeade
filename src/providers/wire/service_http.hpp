#pragma once
// The HTTP side every provider client shares: building the client of one of its hosts,
// and turning an answer into the response or the client's failure text.

#include <chrono>
#include <string>
#include <string_view>

#include "providers/http/http_client.hpp"
#include "util/result.hpp"

namespace quorvel::wire {

// What all hosts of one provider client share.
struct ServiceProfile {
  std::string_view client_name;  // named by a build failure: "TencentQuoteClient"
  std::chrono::milliseconds connect_timeout;
  std::chrono::milliseconds total_timeout;
  std::string_view user_agent;
};

// The client of one host (`service` names its variable, QUORVEL_<SERVICE>_BASE_URL). A
// failure names the provider client and, when the address came from the environment, the
// variable: "failed to build the HTTP client of TencentQuoteClient: invalid base address
// (QUORVEL_TENCENT_BASE_URL)".
Result<http::Client> build_service_http(const ServiceProfile& profile, std::string service, std::string base_url);

// The failure texts of one request: "{not_sent}: {why}", "{status} {code}", "{unread}: {why}".
struct RequestTexts {
  std::string_view not_sent;
  std::string_view status;
  std::string_view unread;
};

enum class RequestFailure { None, NotSent, Status, Unread };

// The response when its status is 200-299; otherwise the failure text, its kind in
// `failure` when given. The transport reads the whole body before it answers, so a body
// that could not be read arrives as one of its receiving failures.
Result<http::Response> answered(Result<http::Response> r, const RequestTexts& texts, RequestFailure* failure = nullptr);

}  // namespace quorvel::wire
