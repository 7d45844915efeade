#include "providers/http/http_client.hpp"

#include <cstdlib>

#include "providers/http/http_transport.hpp"
#include "providers/http/url_encoding.hpp"
#include "util/text.hpp"

namespace quorvel::http {

namespace {

bool is_tchar(unsigned char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

bool has_control(std::string_view s, bool allow_tab) {
  for (unsigned char c : s)
    if ((c < 0x20 && !(allow_tab && c == '\t')) || c == 0x7F) return true;
  return false;
}

// Headers that carry a key or a token: a request with one never follows a redirect.
bool is_credential_header(std::string_view name) {
  const std::string n = ascii_lower(name);
  return n == "authorization" || n == "proxy-authorization" || n == "cookie" || n == "x-api-key";
}

bool starts_with_scheme(std::string_view url) { return url.starts_with("http://") || url.starts_with("https://"); }

// http(s)://authority[/prefix] without query, fragment, blanks, controls or user-info
// (which would move the host to after its '@').
Result<std::string> check_base_url(std::string url) {
  while (url.ends_with('/')) url.pop_back();
  const std::size_t scheme_end = url.find("://");
  const bool ok = starts_with_scheme(url) && url.size() > scheme_end + 3 &&
                  url.find_first_of("?# \\") == std::string::npos && !has_control(url, false) &&
                  url[scheme_end + 3] != '/';
  if (!ok) return err("invalid base address");
  const std::string_view authority =
      std::string_view(url).substr(scheme_end + 3, url.find('/', scheme_end + 3) - scheme_end - 3);
  if (authority.find('@') != std::string_view::npos)
    return err("invalid base address: user-info (user@ or user:pass@) is not allowed");
  return url;
}

// Paths are fixed by the code: no query, fragment, blank, control or non-ASCII byte.
bool valid_path(std::string_view path) {
  if (!path.starts_with('/')) return false;
  for (unsigned char c : path)
    if (c <= 0x20 || c >= 0x7F || c == '?' || c == '#' || c == '\\') return false;
  return true;
}

std::string no_proxy_list() {
  std::string list;
  for (const char* var : {"NO_PROXY", "no_proxy"}) {
    if (const char* v = std::getenv(var); v && *v) {
      list = v;
      break;
    }
  }
  if (list == "*") return list;
  if (!list.empty()) list += ',';
  list += "127.0.0.1,localhost,::1";
  return list;
}

}  // namespace

std::string base_url_variable(std::string_view service) { return "QUORVEL_" + ascii_upper(service) + "_BASE_URL"; }

Result<void> check_header(const Header& h) {
  if (h.name.empty()) return err("请求头名称无效");
  for (unsigned char c : h.name)
    if (!is_tchar(c)) return err("请求头名称无效");
  if (has_control(h.value, true)) return err("请求头的值含有控制字符");
  return {};
}

Result<Client> Client::build(ClientOptions options) {
  std::string variable;  // set when the environment gave the base address
  if (!options.service.empty()) {
    variable = base_url_variable(options.service);
    if (const char* v = std::getenv(variable.c_str()); v && *v) options.base_url = v;
    else variable.clear();
  }
  if (!options.base_url.empty()) {
    auto base = check_base_url(options.base_url);
    if (!base) return Error{variable.empty() ? base.error() : base.error() + " (" + variable + ")"};
    options.base_url = std::move(*base);
  }
  for (const auto& h : options.default_headers)
    if (auto ok = check_header(h); !ok) return Error{ok.error()};
  if (has_control(options.user_agent, false)) return err("请求头的值含有控制字符");
  return Client(std::move(options), std::make_shared<Transport>());
}

Result<std::string> Client::resolve_url(const Request& request) const {
  std::string url;
  if (options_.base_url.empty()) {
    if (!starts_with_scheme(request.url) || has_control(request.url, false) ||
        request.url.find(' ') != std::string::npos)
      return err("URL 无效");
    url = request.url;
  } else {
    if (!valid_path(request.url)) return err("请求路径无效");
    url = options_.base_url + request.url;
  }
  return with_query(std::move(url), request.query);
}

void Client::start(Request request, std::function<void(Result<Response>)> done) const {
  auto url = resolve_url(request);
  if (!url) return done(Error{url.error()});
  Transfer t;
  t.method = request.method;
  t.url = std::move(*url);
  bool credential = request.sends_credential;
  const std::vector<Header>* lists[] = {&options_.default_headers, &request.headers};
  for (const auto* list : lists) {
    for (const auto& h : *list) {
      if (auto ok = check_header(h); !ok) return done(Error{ok.error()});
      credential = credential || is_credential_header(h.name);
      t.header_lines.push_back(h.name + ": " + h.value);
    }
  }
  if (request.method == Method::Post && !request.content_type.empty()) {
    if (has_control(request.content_type, false)) return done(err("请求头的值含有控制字符"));
    t.header_lines.push_back("Content-Type: " + request.content_type);
  }
  t.body = std::move(request.body);
  t.user_agent = options_.user_agent;
  t.connect_timeout = options_.connect_timeout;
  t.total_timeout = request.timeout.value_or(options_.total_timeout);
  t.follow_redirects = request.follow_redirects && !credential;
  t.ca_file = options_.ca_file;
  t.no_proxy = no_proxy_list();
  t.max_body_bytes = options_.max_body_bytes;
  transport_->submit(std::move(t), std::move(done));
}

boost::asio::awaitable<Result<Response>> Client::send(Request request) const {
  namespace asio = boost::asio;
  auto initiation = [this](auto handler, Request req) {
    auto ex = asio::get_associated_executor(handler);
    auto shared = std::make_shared<decltype(handler)>(std::move(handler));
    start(std::move(req), [ex, shared](Result<Response> r) {
      asio::post(ex, [shared, r = std::move(r)]() mutable { (*shared)(std::move(r)); });
    });
  };
  co_return co_await asio::async_initiate<decltype(asio::use_awaitable), void(Result<Response>)>(
      initiation, asio::use_awaitable, std::move(request));
}

boost::asio::awaitable<Result<Response>> Client::get(std::string url, QueryPairs query,
                                                     std::vector<Header> headers) const {
  Request r;
  r.url = std::move(url);
  r.query = std::move(query);
  r.headers = std::move(headers);
  co_return co_await send(std::move(r));
}

}  // namespace quorvel::http
