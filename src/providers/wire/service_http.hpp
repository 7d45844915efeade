#pragma once
// Building the HTTP client of one host of a provider client.

#include <string_view>

#include "providers/http/http_client.hpp"
#include "util/result.hpp"

namespace quorvel::wire {

// http::Client::build; a failure names the provider client and, when the address came
// from the environment, the variable: "failed to build the HTTP client of
// TencentQuoteClient: invalid base address (QUORVEL_TENCENT_BASE_URL)".
Result<http::Client> build_service_http(std::string_view client_name, http::ClientOptions options);

}  // namespace quorvel::wire
