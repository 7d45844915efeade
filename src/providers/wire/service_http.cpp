#include "providers/wire/service_http.hpp"

#include <cstdlib>

namespace quorvel::wire {

namespace {

bool is_body_read_failure(std::string_view transport_error) {
  return transport_error == "connection lost while receiving" ||
         transport_error == "response cut short" || transport_error == "response body too large" ||
         transport_error == "response could not be decompressed";
}

}  // namespace

Result<http::Client> build_service_http(const ServiceProfile& profile, std::string service,
                                        std::string base_url) {
  http::ClientOptions o;
  o.service = std::move(service);
  o.base_url = std::move(base_url);
  o.connect_timeout = profile.connect_timeout;
  o.total_timeout = profile.total_timeout;
  o.user_agent = std::string(profile.user_agent);
  std::string variable = http::base_url_variable(o.service);
  if (const char* v = std::getenv(variable.c_str()); v == nullptr || *v == '\0') variable.clear();
  auto built = http::Client::build(std::move(o));
  if (built) return std::move(built).value();
  std::string text = "failed to build the HTTP client of " + std::string(profile.client_name) + ": " +
                     built.error();
  if (!variable.empty()) text += " (" + variable + ")";
  return err(std::move(text));
}

Result<http::Response> answered(Result<http::Response> r, const RequestTexts& texts,
                                RequestFailure* failure) {
  auto fail = [&](RequestFailure kind, std::string text) -> Result<http::Response> {
    if (failure) *failure = kind;
    return err(std::move(text));
  };
  if (!r) {
    if (is_body_read_failure(r.error()))
      return fail(RequestFailure::Unread, std::string(texts.unread) + ": " + r.error());
    return fail(RequestFailure::NotSent, std::string(texts.not_sent) + ": " + r.error());
  }
  if (!r->success()) return fail(RequestFailure::Status, std::string(texts.status) + " " + std::to_string(r->status));
  if (failure) *failure = RequestFailure::None;
  return r;
}

}  // namespace quorvel::wire
