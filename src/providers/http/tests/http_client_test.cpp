#include <cstdlib>
#include <future>
#include <thread>

#include <boost/asio/detached.hpp>
#include <boost/asio/executor_work_guard.hpp>

#include <gtest/gtest.h>

#include "market/provider_error.hpp"
#include "providers/http/http_client.hpp"
#include "providers/http/http_transport.hpp"
#include "testing/fake_server.hpp"
#include "testing/run_await.hpp"

#include <curl/curl.h>

using namespace quorvel;
using namespace quorvel::http;
using namespace std::chrono_literals;
using quorvel::testing::FakeServer;
using quorvel::testing::Reply;
using quorvel::testing::run_await;

namespace {

Client client_for(const FakeServer& server, ClientOptions o = {}) {
  o.base_url = server.base_url();
  auto c = Client::build(std::move(o));
  if (!c) throw std::runtime_error(c.error());
  return std::move(c).value();
}

Result<Response> send(const Client& c, Request r) { return run_await(c.send(std::move(r))); }

Request get(std::string path, QueryPairs q = {}) {
  Request r;
  r.url = std::move(path);
  r.query = std::move(q);
  return r;
}

}  // namespace

TEST(HttpClient, HostileTickerStaysOneQueryValue) {
  FakeServer server;
  server.on_get("/v1/quotes", Reply::json(R"({"ok":true})"));
  const Client c = client_for(server);
  const std::string hostile = "../../admin?x=1&symbols=AAPL#frag 腾讯/%2F";
  auto r = send(c, get("/v1/quotes", {{"symbols", hostile}, {"n", "1"}}));
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(r->body, R"({"ok":true})");
  const auto reqs = server.requests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].path, "/v1/quotes");
  EXPECT_EQ(reqs[0].params.size(), 2u);
  EXPECT_EQ(reqs[0].param("symbols"), hostile);
  EXPECT_EQ(reqs[0].param("n"), "1");

  // Paths are fixed by the code: a query, fragment or blank in them is refused unsent.
  for (const char* path : {"/v1/quotes?symbols=x", "/v1/a#b", "/v1/a b", "v1/quotes", ""}) {
    auto bad = send(c, get(path));
    ASSERT_FALSE(bad) << path;
    EXPECT_EQ(bad.error(), "请求路径无效");
  }
  EXPECT_EQ(server.request_count(), 1u);
}

TEST(HttpClient, HeadersArriveAndControlCharactersAreRefused) {
  FakeServer server;
  server.on_get("/h", Reply::json("{}"));
  ClientOptions o;
  o.user_agent = "QuorvelTest/1";
  o.default_headers = {{"Referer", "https://finance.example/"}};
  const Client c = client_for(server, o);
  Request r = get("/h");
  r.headers = {{"X-api-key", "k-123"}};
  ASSERT_TRUE(send(c, r));
  const auto rec = server.requests().at(0);
  EXPECT_EQ(rec.header("user-agent"), "QuorvelTest/1");
  EXPECT_EQ(rec.header("referer"), "https://finance.example/");
  EXPECT_EQ(rec.header("x-api-key"), "k-123");

  for (Header bad : {Header{"X-api-key", "k\r\nX-Evil: 1"}, Header{"X-a", std::string("a\0b", 3)},
                     Header{"X-a", "del\x7F"}, Header{"Bad Name", "v"}, Header{"", "v"}}) {
    Request br = get("/h");
    br.headers = {bad};
    auto res = send(c, br);
    ASSERT_FALSE(res) << bad.name;
    EXPECT_TRUE(res.error() == "请求头的值含有控制字符" || res.error() == "请求头名称无效") << res.error();
  }
  EXPECT_EQ(server.request_count(), 1u);
  o.default_headers = {{"Referer", "x\ny"}};
  o.base_url = server.base_url();
  EXPECT_FALSE(Client::build(o));
}

TEST(HttpClient, SilentServerGivesOurTimeoutText) {
  FakeServer server;
  server.on_get("/slow", Reply::silence());
  ClientOptions o;
  o.total_timeout = 300ms;
  const Client c = client_for(server, o);
  auto r = send(c, get("/slow"));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "请求超时");
  EXPECT_EQ(classify_provider_error("网络请求失败: " + r.error()).kind, ProviderErrorKind::Timeout);
  // A per-request time-out replaces the client's.
  server.on_get("/late", [] {
    Reply r = Reply::json("{}");
    r.delay = 500ms;
    return r;
  }());
  Request late = get("/late");
  late.timeout = 5s;
  auto ok = send(c, late);
  ASSERT_TRUE(ok) << ok.error();
}

TEST(HttpClient, StatusesAndRetriesAreTheCallersBusiness) {
  FakeServer server;
  server.on("GET", "/limited", {Reply::json(R"({"code":4001})", 429), Reply::json(R"({"code":0})", 200)});
  const Client c = client_for(server);
  auto first = send(c, get("/limited"));
  ASSERT_TRUE(first);
  EXPECT_EQ(first->status, 429);
  EXPECT_FALSE(first->success());
  EXPECT_EQ(first->body, R"({"code":4001})");
  auto second = send(c, get("/limited"));
  ASSERT_TRUE(second);
  EXPECT_EQ(second->status, 200);
  EXPECT_TRUE(second->success());
  auto missing = send(c, get("/nowhere"));
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->status, 404);
}

TEST(HttpClient, GbkBodyDecodedByDeclaredCharset) {
  FakeServer server;
  const std::string fixture = QUORVEL_FIXTURE_DIR "/quote_gbk.txt";
  server.on_get("/declared", Reply::file(fixture, "text/plain; charset=GBK"));
  server.on_get("/undeclared", Reply::file(fixture, "text/plain"));
  const Client c = client_for(server);
  const std::string expected = "v_hk00700=\"100~腾讯控股~00700~380.200~379.000\";\n";
  auto declared = send(c, get("/declared"));
  ASSERT_TRUE(declared);
  EXPECT_NE(declared->body, expected);  // the raw bytes stay GBK
  EXPECT_EQ(declared->text(), expected);
  auto undeclared = send(c, get("/undeclared"));
  ASSERT_TRUE(undeclared);
  EXPECT_EQ(undeclared->text("gbk"), expected);
  EXPECT_NE(undeclared->text_lossy_utf8(), expected);
  EXPECT_NE(undeclared->text_lossy_utf8().find("\xEF\xBF\xBD"), std::string::npos);
}

TEST(HttpClient, TlsVerifiedAgainstTheTestCertificate) {
  auto cert = quorvel::testing::TestCertificate::create();
  FakeServer server(*cert);
  server.on_get("/secure", Reply::json("{}"));
  ClientOptions trusting;
  trusting.ca_file = cert->cert_file().string();
  auto ok = send(client_for(server, trusting), get("/secure"));
  ASSERT_TRUE(ok) << ok.error();
  EXPECT_EQ(ok->status, 200);
  // The system store does not know the test certificate: refused, never skipped.
  auto refused = send(client_for(server), get("/secure"));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "TLS 证书验证失败");
  EXPECT_EQ(server.request_count(), 1u);
}

TEST(HttpClient, HttpsNeverRedirectsToPlainHttp) {
  auto cert = quorvel::testing::TestCertificate::create();
  FakeServer secure(*cert);
  FakeServer plain;
  plain.on_get("/target", Reply::json("{}"));
  Reply moved = Reply::status_only(302);
  moved.headers = {{"Location", plain.base_url() + "/target"}};
  secure.on_get("/moved", moved);
  ClientOptions trusting;
  trusting.ca_file = cert->cert_file().string();
  Request r = get("/moved");
  r.follow_redirects = true;
  auto followed = send(client_for(secure, trusting), r);
  EXPECT_FALSE(followed && followed->status == 200);
  EXPECT_EQ(plain.request_count(), 0u);
}

TEST(HttpClient, RedirectsAreNotFollowedWhenACredentialIsSent) {
  FakeServer server;
  Reply moved = Reply::status_only(302);
  moved.headers = {{"Location", server.base_url() + "/target"}};
  server.on_get("/moved", moved);
  server.on_get("/target", Reply::json("{}"));
  const Client c = client_for(server);
  Request flagged = get("/moved");
  flagged.follow_redirects = true;
  flagged.sends_credential = true;
  Request keyed = get("/moved");
  keyed.follow_redirects = true;
  keyed.headers = {{"x-API-key", "secret"}};
  for (const Request& r : {flagged, keyed}) {
    auto stayed = send(c, r);
    ASSERT_TRUE(stayed);
    EXPECT_EQ(stayed->status, 302);
  }
  EXPECT_EQ(server.request_count(), 2u);
  Request plain = get("/moved");
  plain.follow_redirects = true;
  auto followed = send(c, plain);
  ASSERT_TRUE(followed);
  EXPECT_EQ(followed->status, 200);
  EXPECT_EQ(server.requests().back().path, "/target");
}

TEST(HttpClient, BaseAddressFromTheEnvironmentAndWholeUrls) {
  FakeServer server;
  server.on_get("/v1/exchanges", Reply::json("[]"));
  server.on_post("/hook", Reply::json(R"({"errcode":0})"));
  const std::string var = base_url_variable("tick_flow");
  EXPECT_EQ(var, "QUORVEL_TICK_FLOW_BASE_URL");
  ::setenv(var.c_str(), (server.base_url() + "/v1/").c_str(), 1);
  ClientOptions o;
  o.service = "tick_flow";
  o.base_url = "https://unreachable.invalid/v1";
  auto c = Client::build(o);
  ::unsetenv(var.c_str());
  ASSERT_TRUE(c);
  EXPECT_EQ(c->base_url(), server.base_url() + "/v1");
  auto r = run_await(c->get("/exchanges"));
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->status, 200);

  for (const char* bad : {"ftp://x", "https://", "https:///x", "https://h/p?q=1", "https://h p"}) {
    o.base_url = bad;
    EXPECT_FALSE(Client::build(o)) << bad;
  }
  // User-info, from the environment or not, is refused; the text names the variable.
  for (const char* bad : {"http://127.0.0.1:1@192.0.2.7:80", "https://u@h", "https://u:p@h/v1", "http://@h"}) {
    ::setenv(var.c_str(), bad, 1);
    auto from_env = Client::build(o);
    ::unsetenv(var.c_str());
    ASSERT_FALSE(from_env) << bad;
    EXPECT_EQ(from_env.error(),
              "invalid base address: user-info (user@ or user:pass@) is not allowed (QUORVEL_TICK_FLOW_BASE_URL)");
    o.base_url = bad;
    EXPECT_FALSE(Client::build(o)) << bad;
  }
  o.base_url = "https://h/a@b";  // an '@' in the path is no user-info
  EXPECT_TRUE(Client::build(o));

  // A client without a base address takes whole URLs (webhooks).
  auto hooks = Client::build({});
  ASSERT_TRUE(hooks);
  Request post;
  post.method = Method::Post;
  post.url = server.base_url() + "/hook?access_token=t";
  post.body = R"({"msgtype":"text"})";
  post.content_type = "application/json";
  auto pr = run_await(hooks->send(post));
  ASSERT_TRUE(pr) << pr.error();
  const auto rec = server.requests().back();
  EXPECT_EQ(rec.method, "POST");
  EXPECT_EQ(rec.param("access_token"), "t");
  EXPECT_EQ(rec.body, R"({"msgtype":"text"})");
  EXPECT_EQ(rec.header("content-type"), "application/json");
  Request file_url = post;
  file_url.url = "file:///etc/passwd";
  auto refused = run_await(hooks->send(file_url));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "URL 无效");
}

TEST(HttpClient, LoopbackBypassesProxiesAndLargeBodiesAreCut) {
  FakeServer server;
  server.on_get("/big", Reply::text(std::string(4096, 'x'), "text/plain"));
  ::setenv("http_proxy", "http://127.0.0.1:9", 1);
  ::setenv("ALL_PROXY", "http://127.0.0.1:9", 1);
  ClientOptions o;
  o.max_body_bytes = 1024;
  auto r = send(client_for(server, o), get("/big"));
  ::unsetenv("http_proxy");
  ::unsetenv("ALL_PROXY");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "响应体过大");
  EXPECT_EQ(server.request_count(), 1u);
}

TEST(HttpTransport, OwnTextsSortRightAndNeverPassLibcurlTextsOn) {
  const struct {
    CURLcode code;
    ProviderErrorKind kind;
  } cases[] = {
      {CURLE_OPERATION_TIMEDOUT, ProviderErrorKind::Timeout},
      {CURLE_GOT_NOTHING, ProviderErrorKind::Upstream},  // libcurl says "Empty reply"
      {CURLE_COULDNT_CONNECT, ProviderErrorKind::Upstream},
      {CURLE_COULDNT_RESOLVE_HOST, ProviderErrorKind::Upstream},
      {CURLE_UNSUPPORTED_PROTOCOL, ProviderErrorKind::Upstream},
      {CURLE_PEER_FAILED_VERIFICATION, ProviderErrorKind::Upstream},
      {CURLE_RECV_ERROR, ProviderErrorKind::Upstream},
      {CURLE_FILESIZE_EXCEEDED, ProviderErrorKind::Upstream},
  };
  for (const auto& c : cases) {
    const std::string text = transport_error_text(c.code, false);
    EXPECT_EQ(classify_provider_error(text).kind, c.kind) << text;
    EXPECT_NE(text, curl_easy_strerror(c.code));
  }
}

TEST(HttpClient, DestroyingTheClientEndsPendingRequests) {
  FakeServer server;
  server.on_get("/never", Reply::silence());
  auto c = std::make_unique<Client>(client_for(server));
  boost::asio::io_context ctx;
  auto guard = boost::asio::make_work_guard(ctx);
  std::promise<std::string> answer;
  boost::asio::co_spawn(
      ctx,
      [&]() -> boost::asio::awaitable<void> {
        auto r = co_await c->get("/never");
        answer.set_value(r ? "answered" : r.error());
      },
      boost::asio::detached);
  std::thread runner([&] { ctx.run(); });
  while (server.request_count() == 0) std::this_thread::sleep_for(1ms);
  c.reset();
  auto f = answer.get_future();
  EXPECT_EQ(f.get(), "请求已取消");
  guard.reset();
  runner.join();
}
