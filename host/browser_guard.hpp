#pragma once
// Who may reach browser mode: a request must name the exact loopback host and port,
// come from the page's own origin when it carries one on a WebSocket upgrade or a
// non-GET request, and hold the session cookie. The cookie is handed out once, in
// exchange for the one-time ticket of the printed address.

#include <cstdint>
#include <string>
#include <string_view>

namespace quorvel::host {

struct GuardRequest {
  std::string_view method;  // "GET", "POST", ...
  std::string_view target;  // "/", "/?ticket=...", "/assets/x.js", "/bridge"
  std::string_view host;    // the Host header
  bool has_origin = false;
  std::string_view origin;
  std::string_view cookies;  // the Cookie header(s), joined with "; "
  bool websocket_upgrade = false;
};

enum class GuardVerdict {
  Allow,
  IssueCookie,  // the ticket was good: redirect to "/" setting the session cookie
  StripTicket,  // a ticket on a request that already holds the cookie: redirect to "/"
  WrongHost,    // 421
  Forbidden,    // 403
};

class BrowserGuard {
public:
  // Draws a fresh 256-bit session token and ticket (libsodium randombytes).
  explicit BrowserGuard(std::uint16_t port);

  GuardVerdict check(const GuardRequest& r);

  std::uint16_t port() const { return port_; }
  const std::string& ticket() const { return ticket_; }
  std::string url() const;                // http://127.0.0.1:PORT/?ticket=TICKET
  std::string cookie_name() const;        // per port: cookies do not separate ports
  std::string set_cookie_header() const;  // the session cookie, HttpOnly, SameSite=Strict
  std::string origin() const;             // http://127.0.0.1:PORT

private:
  bool cookie_matches(std::string_view cookies) const;
  std::uint16_t port_;
  std::string host_;
  std::string token_;
  std::string ticket_;
  bool ticket_used_ = false;
};

// Constant-time equality of two texts (the length is not secret).
bool secret_equals(std::string_view a, std::string_view b);

}  // namespace quorvel::host
