#include "providers/wire/service_http.hpp"

#include <cstdlib>

namespace quorvel::wire {

namespace {

bool is_body_read_failure(std::string_view transport_error) {
  return transport_error == "接收时连接中断" || transport_error == "响应不完整" || transport_error == "响应体过大" ||
         transport_error == "响应无法解压";
}

}  // namespace

Result<http::Client> build_service_http(const ServiceProfile& profile, std::string service, std::string base_url) {
  http::ClientOptions o;
  o.service = std::move(service);
  o.base_url = std::move(base_url);
  o.connect_timeout = profile.connect_timeout;
  o.total_timeout = profile.total_timeout;
  o.user_agent = std::string(profile.user_agent);
  auto built = http::Client::build(std::move(o));  // its error names the variable
  if (built) return std::move(built).value();
  return err("failed to build the HTTP client of " + std::string(profile.client_name) + ": " + built.error());
}

Result<http::Response> answered(Result<http::Response> r, const RequestTexts& texts, RequestFailure* failure) {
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
