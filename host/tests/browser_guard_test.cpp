#include <gtest/gtest.h>

#include "host/browser_guard.hpp"

namespace quorvel::host {
namespace {

TEST(BrowserGuard, FreshSecretsPerRun) {
  BrowserGuard a(4000), b(4000);
  EXPECT_EQ(a.ticket().size(), 64u);
  EXPECT_NE(a.ticket(), b.ticket());
  EXPECT_NE(a.set_cookie_header(), b.set_cookie_header());
  EXPECT_EQ(a.url(), "http://127.0.0.1:4000/?ticket=" + a.ticket());
  EXPECT_EQ(a.set_cookie_header().find(a.ticket()), std::string::npos);
  EXPECT_NE(a.set_cookie_header().find("; HttpOnly; SameSite=Strict"), std::string::npos);
}

TEST(BrowserGuard, Verdicts) {
  BrowserGuard g(4000);
  const std::string cookie = g.set_cookie_header().substr(0, g.set_cookie_header().find(';'));
  const std::string wrong = cookie.substr(0, cookie.size() - 1) + (cookie.back() == '0' ? "1" : "0");
  const std::string ticket_url = "/?ticket=" + g.ticket();
  const std::string host = "127.0.0.1:4000", origin = "http://127.0.0.1:4000";
  const std::string other_path = "/x?ticket=" + g.ticket();
  const std::string among = "a=b; " + cookie + "; c=d";
  const std::string other_port = "quorvel_session_4001" + cookie.substr(cookie.find('='));
  const std::string empty = g.cookie_name() + "=";
  using V = GuardVerdict;
  const struct {
    const char* what;
    GuardRequest r;
    V verdict;
  } cases[] = {
      {"no cookie", {"GET", "/", host, false, "", "", false}, V::Forbidden},
      {"wrong ticket", {"GET", "/?ticket=00", host, false, "", "", false}, V::Forbidden},
      {"ticket on other path", {"GET", other_path, host, false, "", "", false}, V::Forbidden},
      {"wrong host, good ticket", {"GET", ticket_url, "localhost:4000", false, "", "", false}, V::WrongHost},
      {"ticket", {"GET", ticket_url, host, false, "", "", false}, V::IssueCookie},
      {"reused ticket", {"GET", ticket_url, host, false, "", "", false}, V::Forbidden},
      {"reused ticket with cookie", {"GET", ticket_url, host, false, "", cookie, false}, V::StripTicket},
      {"cookie", {"GET", "/assets/a.js", host, false, "", cookie, false}, V::Allow},
      {"cookie among others", {"GET", "/", host, false, "", among, false}, V::Allow},
      {"wrong cookie", {"GET", "/", host, false, "", wrong, false}, V::Forbidden},
      {"cookie of another port", {"GET", "/", host, false, "", other_port, false}, V::Forbidden},
      {"empty cookie", {"GET", "/", host, false, "", empty, false}, V::Forbidden},
      {"wrong host", {"GET", "/", "127.0.0.1:4001", false, "", cookie, false}, V::WrongHost},
      {"host without port", {"GET", "/", "127.0.0.1", false, "", cookie, false}, V::WrongHost},
      {"dns rebinding", {"GET", "/", "evil.example:4000", false, "", cookie, false}, V::WrongHost},
      {"bridge", {"GET", "/bridge", host, true, origin, cookie, true}, V::Allow},
      {"bridge, no origin", {"GET", "/bridge", host, false, "", cookie, true}, V::Allow},
      {"bridge, foreign origin", {"GET", "/bridge", host, true, "http://evil.example", cookie, true}, V::Forbidden},
      {"bridge, null origin", {"GET", "/bridge", host, true, "null", cookie, true}, V::Forbidden},
      {"bridge, localhost origin", {"GET", "/bridge", host, true, "http://localhost:4000", cookie, true}, V::Forbidden},
      {"bridge, no cookie", {"GET", "/bridge", host, true, origin, "", true}, V::Forbidden},
      {"post, foreign origin", {"POST", "/", host, true, "http://evil.example", cookie, false}, V::Forbidden},
      {"post, own origin", {"POST", "/", host, true, origin, cookie, false}, V::Allow},
      {"get, foreign origin", {"GET", "/assets/a.js", host, true, "http://evil.example", cookie, false}, V::Allow},
  };
  for (const auto& c : cases) EXPECT_EQ(g.check(c.r), c.verdict) << c.what;
}

TEST(BrowserGuard, SecretEquals) {
  EXPECT_TRUE(secret_equals("abc", "abc"));
  EXPECT_TRUE(secret_equals("", ""));
  EXPECT_FALSE(secret_equals("abc", "abd"));
  EXPECT_FALSE(secret_equals("abc", "abcd"));
  EXPECT_FALSE(secret_equals("", "a"));
}

}  // namespace
}  // namespace quorvel::host
