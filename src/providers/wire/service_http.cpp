#include "providers/wire/service_http.hpp"

#include <cstdlib>
#include <string>

namespace quorvel::wire {

Result<http::Client> build_service_http(std::string_view client_name, http::ClientOptions options) {
  std::string variable;
  if (!options.service.empty()) {
    variable = http::base_url_variable(options.service);
    const char* v = std::getenv(variable.c_str());
    if (v == nullptr || *v == '\0') variable.clear();
  }
  auto built = http::Client::build(std::move(options));
  if (built) return std::move(built).value();
  std::string text = "failed to build the HTTP client of " + std::string(client_name) + ": " +
                     built.error();
  if (!variable.empty()) text += " (" + variable + ")";
  return err(std::move(text));
}

}  // namespace quorvel::wire
