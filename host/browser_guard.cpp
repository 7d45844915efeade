#include "host/browser_guard.hpp"

#include <stdexcept>

#include <sodium.h>

namespace quorvel::host {
namespace {

std::string random_hex_256() {
  unsigned char bytes[32];
  randombytes_buf(bytes, sizeof bytes);
  char hex[65];
  sodium_bin2hex(hex, sizeof hex, bytes, sizeof bytes);
  sodium_memzero(bytes, sizeof bytes);
  return hex;
}

std::string_view trim_blanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// The value of `name` in a query string, or nullopt.
bool query_value(std::string_view target, std::string_view name, std::string_view& value) {
  const auto q = target.find('?');
  if (q == std::string_view::npos) return false;
  auto query = target.substr(q + 1);
  query = query.substr(0, query.find('#'));
  while (!query.empty()) {
    const auto amp = query.find('&');
    const auto item = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
    const auto eq = item.find('=');
    if (item.substr(0, eq) == name) {
      value = eq == std::string_view::npos ? std::string_view{} : item.substr(eq + 1);
      return true;
    }
  }
  return false;
}

std::string_view path_of(std::string_view target) { return target.substr(0, target.find_first_of("?#")); }

}  // namespace

bool secret_equals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && (a.empty() || sodium_memcmp(a.data(), b.data(), a.size()) == 0);
}

BrowserGuard::BrowserGuard(std::uint16_t port) : port_(port), host_("127.0.0.1:" + std::to_string(port)) {
  if (sodium_init() < 0) throw std::runtime_error("libsodium failed to initialise");
  token_ = random_hex_256();
  ticket_ = random_hex_256();
}

std::string BrowserGuard::url() const { return "http://" + host_ + "/?ticket=" + ticket_; }
std::string BrowserGuard::cookie_name() const { return "quorvel_session_" + std::to_string(port_); }
std::string BrowserGuard::origin() const { return "http://" + host_; }

std::string BrowserGuard::set_cookie_header() const {
  return cookie_name() + "=" + token_ + "; Path=/; HttpOnly; SameSite=Strict";
}

bool BrowserGuard::cookie_matches(std::string_view cookies) const {
  const auto name = cookie_name();
  bool match = false;
  while (!cookies.empty()) {
    const auto semi = cookies.find(';');
    const auto item = trim_blanks(cookies.substr(0, semi));
    cookies = semi == std::string_view::npos ? std::string_view{} : cookies.substr(semi + 1);
    const auto eq = item.find('=');
    if (eq != std::string_view::npos && item.substr(0, eq) == name)
      match = secret_equals(trim_blanks(item.substr(eq + 1)), token_) || match;
  }
  return match;
}

GuardVerdict BrowserGuard::check(const GuardRequest& r) {
  if (r.host != host_) return GuardVerdict::WrongHost;
  const bool safe_method = r.method == "GET" || r.method == "HEAD";
  if (r.has_origin && (r.websocket_upgrade || !safe_method) && r.origin != origin()) return GuardVerdict::Forbidden;
  const bool has_cookie = cookie_matches(r.cookies);
  std::string_view ticket;
  if (safe_method && !r.websocket_upgrade && path_of(r.target) == "/" && query_value(r.target, "ticket", ticket)) {
    if (!ticket_used_ && secret_equals(ticket, ticket_)) {
      ticket_used_ = true;
      return GuardVerdict::IssueCookie;
    }
    return has_cookie ? GuardVerdict::StripTicket : GuardVerdict::Forbidden;
  }
  return has_cookie ? GuardVerdict::Allow : GuardVerdict::Forbidden;
}

}  // namespace quorvel::host
