#include "host/navigation_policy.hpp"

#include <algorithm>
#include <cctype>
#include <string>

namespace quorvel::host {
namespace {

std::string lower_scheme(std::string_view uri) {
  const auto colon = uri.find(':');
  if (colon == std::string_view::npos) return {};
  std::string s(uri.substr(0, colon));
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

bool is_app_page(std::string_view uri) {
  constexpr std::string_view origin = "app://localhost";
  return uri.starts_with(origin) && (uri.size() == origin.size() || uri[origin.size()] == '/' ||
                                     uri[origin.size()] == '?' || uri[origin.size()] == '#');
}

}  // namespace

Navigation decide_navigation(std::string_view uri) {
  const auto scheme = lower_scheme(uri);
  if (scheme == "app") return is_app_page(uri) ? Navigation::Load : Navigation::Refuse;
  if (scheme == "blob") return is_app_page(uri.substr(5)) ? Navigation::Load : Navigation::Refuse;
  if (uri == "about:blank" || uri == "about:srcdoc") return Navigation::Load;
  if (scheme == "http" || scheme == "https") {
    const auto rest = uri.substr(scheme.size() + 1);
    return rest.starts_with("//") && rest.size() > 2 ? Navigation::OpenExternally : Navigation::Refuse;
  }
  return Navigation::Refuse;
}

}  // namespace quorvel::host
