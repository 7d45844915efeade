// Browser mode over real loopback sockets: who gets in, what is served, and the bridge.
#include <fstream>
#include <future>
#include <optional>
#include <sstream>
#include <thread>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "host/browser_server.hpp"
#include "host/tests/fake_core.hpp"
#include "host/tests/fake_env.hpp"

namespace quorvel::host {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using json = nlohmann::json;
using testing::FakeCore;

using Response = http::response<http::string_body>;
using Headers = std::vector<std::pair<http::field, std::string>>;

std::string read_fixture(const std::string& rel) {
  std::ifstream in(std::string(QUORVEL_FIXTURE_DIR) + "/page" + rel, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class BrowserMode : public ::testing::Test {
protected:
  void SetUp() override {
    context = build_app_context(embedded_assets(), testing::fake_env({}));
    core.on("echo", [](const std::string& args, AnswerFn a) { a({true, args}); });
    core.on("big", [](const std::string&, AnswerFn a) {
      a({true, "\"" + std::string(1 << 20, 'x') + "\""});
    });
    core.on("fail", [](const std::string&, AnswerFn a) { a({false, "invalid args `x`: \"bad\""}); });
    core.on("later", [this](const std::string&, AnswerFn a) {
      later = std::move(a);
      later_ready.set_value();
    });
    server.emplace(*context, core, events, 0);
    port = server->port();
    host = "127.0.0.1:" + std::to_string(port);
    origin = "http://" + host;
    const std::string url = server->url();
    ticket_target = url.substr(url.find('/', 7));
    runner = std::thread([this] {
      server_thread = std::this_thread::get_id();
      server->run();
    });
  }
  void TearDown() override {
    server->stop();
    runner.join();
  }

  Response request(http::verb verb, const std::string& target, const Headers& extra,
                   const std::string* host_header = nullptr) {
    asio::io_context io;
    beast::tcp_stream stream(io);
    stream.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
    http::request<http::string_body> req{verb, target, 11};
    req.set(http::field::host, host_header ? *host_header : host);
    for (const auto& [f, v] : extra) req.set(f, v);
    http::write(stream, req);
    beast::flat_buffer buf;
    http::response_parser<http::string_body> parser;
    parser.body_limit(16u << 20);
    if (verb == http::verb::head) parser.skip(true);
    http::read(stream, buf, parser);
    return parser.release();
  }

  // Redeems the ticket; the "name=value" of the session cookie.
  std::string login() {
    const Response r = request(http::verb::get, ticket_target, {});
    EXPECT_EQ(r.result(), http::status::see_other);
    const std::string set = std::string(r[http::field::set_cookie]);
    return set.substr(0, set.find(';'));
  }

  struct Bridge {
    asio::io_context io;
    websocket::stream<beast::tcp_stream> ws{io};

    void send(const json& frame) { ws.write(asio::buffer(frame.dump())); }
    json receive() {
      beast::flat_buffer buf;
      ws.read(buf);
      return json::parse(beast::buffers_to_string(buf.data()));
    }
  };

  // Opens /bridge; the HTTP status of a refused upgrade, else 101 and the bridge.
  int open_bridge(Bridge& b, const std::string& cookie, const std::optional<std::string>& from,
                  const std::string* host_header = nullptr) {
    beast::get_lowest_layer(b.ws).connect(
        tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
    b.ws.read_message_max(16u << 20);
    b.ws.set_option(websocket::stream_base::decorator([&](websocket::request_type& r) {
      if (!cookie.empty()) r.set(http::field::cookie, cookie);
      if (from) r.set(http::field::origin, *from);
      else r.erase(http::field::origin);
    }));
    websocket::response_type res;
    beast::error_code ec;
    b.ws.handshake(res, host_header ? *host_header : host, "/bridge", ec);
    EXPECT_TRUE(cors_free(res)) << "upgrade answer carries CORS headers";
    return ec ? static_cast<int>(res.result_int()) : 101;
  }

  template <class Message>
  static bool cors_free(const Message& m) {
    for (const auto& f : m)
      if (std::string_view(f.name_string()).starts_with("Access-Control-") ||
          std::string_view(f.name_string()).starts_with("access-control-"))
        return false;
    return true;
  }

  std::optional<AppContext> context;
  FakeCore core;
  EventBus events;
  std::optional<BrowserServer> server;
  std::thread runner;
  std::thread::id server_thread;
  std::uint16_t port = 0;
  std::string host, origin, ticket_target;
  AnswerFn later;
  std::promise<void> later_ready;
};

TEST_F(BrowserMode, GuardsOverTheWire) {
  const std::string wrong_host = "localhost:" + std::to_string(port);
  const std::string no_port = "127.0.0.1";
  const std::string evil = "http://evil.example";

  // Before login: no cookie, a wrong ticket, then the ticket, then the used ticket again.
  EXPECT_EQ(request(http::verb::get, "/", {}).result(), http::status::forbidden);
  EXPECT_EQ(request(http::verb::get, "/?ticket=" + std::string(64, '0'), {}).result(),
            http::status::forbidden);
  EXPECT_EQ(request(http::verb::get, ticket_target, {}, &wrong_host).result(),
            http::status::misdirected_request);
  const std::string cookie = login();
  ASSERT_THAT(cookie, ::testing::StartsWith("quorvel_session_" + std::to_string(port) + "="));
  EXPECT_EQ(request(http::verb::get, ticket_target, {}).result(), http::status::forbidden);
  std::string wrong = cookie;
  wrong.back() = wrong.back() == '0' ? '1' : '0';

  const struct {
    const char* what;
    http::verb verb;
    std::string target;
    const std::string* host;
    Headers headers;
    http::status status;
  } cases[] = {
      {"no cookie", http::verb::get, "/assets/app.js", nullptr, {}, http::status::forbidden},
      {"wrong cookie", http::verb::get, "/", nullptr, {{http::field::cookie, wrong}}, http::status::forbidden},
      {"cookie", http::verb::get, "/", nullptr, {{http::field::cookie, cookie}}, http::status::ok},
      {"used ticket with cookie", http::verb::get, ticket_target, nullptr, {{http::field::cookie, cookie}}, http::status::see_other},
      {"wrong host", http::verb::get, "/", &wrong_host, {{http::field::cookie, cookie}}, http::status::misdirected_request},
      {"host without port", http::verb::get, "/", &no_port, {{http::field::cookie, cookie}}, http::status::misdirected_request},
      {"post from elsewhere", http::verb::post, "/", nullptr, {{http::field::cookie, cookie}, {http::field::origin, evil}}, http::status::forbidden},
      {"preflight from elsewhere", http::verb::options, "/bridge", nullptr, {{http::field::origin, evil}, {http::field::access_control_request_method, "POST"}}, http::status::forbidden},
      {"post from the page", http::verb::post, "/", nullptr, {{http::field::cookie, cookie}, {http::field::origin, origin}}, http::status::method_not_allowed},
      {"unknown path", http::verb::get, "/missing.js", nullptr, {{http::field::cookie, cookie}}, http::status::not_found},
      {"bridge without upgrade", http::verb::get, "/bridge", nullptr, {{http::field::cookie, cookie}}, http::status::not_found},
  };
  for (const auto& c : cases) {
    const Response r = request(c.verb, c.target, c.headers, c.host);
    EXPECT_EQ(r.result(), c.status) << c.what;
    EXPECT_TRUE(cors_free(r)) << c.what;
  }

  const struct {
    const char* what;
    std::string cookie;
    std::optional<std::string> origin;
    const std::string* host;
    int status;
  } upgrades[] = {
      {"no cookie", "", origin, nullptr, 403},
      {"wrong cookie", wrong, origin, nullptr, 403},
      {"foreign origin", cookie, evil, nullptr, 403},
      {"null origin", cookie, std::string("null"), nullptr, 403},
      {"wrong host", cookie, origin, &wrong_host, 421},
      {"own origin", cookie, origin, nullptr, 101},
      {"no origin (not a browser)", cookie, std::nullopt, nullptr, 101},
  };
  for (const auto& u : upgrades) {
    Bridge b;
    EXPECT_EQ(open_bridge(b, u.cookie, u.origin, u.host), u.status) << u.what;
  }
  EXPECT_TRUE(core.calls().empty());
}

TEST_F(BrowserMode, ServesTheEmbeddedPage) {
  const std::string cookie = login();
  const struct {
    std::string target;
    std::string file;
    const char* type;
  } files[] = {
      {"/", "/index.html", "text/html; charset=utf-8"},
      {"/assets/app.js?v=2", "/assets/app.js", "text/javascript; charset=utf-8"},
      {"/assets/noise.bin", "/assets/noise.bin", "application/octet-stream"},
  };
  for (const auto& f : files) {
    const std::string bytes = read_fixture(f.file);
    const Response plain = request(http::verb::get, f.target, {{http::field::cookie, cookie}});
    EXPECT_EQ(plain.result(), http::status::ok) << f.target;
    EXPECT_EQ(plain[http::field::content_type], f.type) << f.target;
    EXPECT_EQ(plain.count(http::field::content_encoding), 0u) << f.target;
    EXPECT_EQ(plain.body(), bytes) << f.target;
    EXPECT_EQ(plain["Content-Security-Policy"], context->content_security_policy);

    const Response packed = request(http::verb::get, f.target,
                                    {{http::field::cookie, cookie},
                                     {http::field::accept_encoding, "gzip, deflate, br"}});
    EXPECT_EQ(packed[http::field::content_encoding], "gzip") << f.target;
    EXPECT_EQ(gunzip(packed.body()).value_or(""), bytes) << f.target;

    const Response head = request(http::verb::head, f.target, {{http::field::cookie, cookie}});
    EXPECT_EQ(head.result(), http::status::ok);
    EXPECT_EQ(head[http::field::content_length], std::to_string(bytes.size())) << f.target;
  }
}

TEST_F(BrowserMode, BridgeAnswersInOrderOnTheServerThread) {
  const std::string cookie = login();
  Bridge b;
  ASSERT_EQ(open_bridge(b, cookie, origin), 101);
  constexpr int kCalls = 40;
  for (int i = 0; i < kCalls; ++i) b.send({{"id", i}, {"cmd", "echo"}, {"args", {{"n", i}}}});
  for (int i = 0; i < kCalls; ++i) {
    const json a = b.receive();
    EXPECT_EQ(a, json({{"id", i}, {"ok", true}, {"value", {{"n", i}}}}));
  }
  const auto calls = core.calls();
  ASSERT_EQ(calls.size(), static_cast<size_t>(kCalls));
  for (int i = 0; i < kCalls; ++i) {
    EXPECT_EQ(calls[i].args, json({{"n", i}}).dump());
    EXPECT_EQ(calls[i].thread, server_thread);
  }

  // Errors, bad frames, a 1 MB answer.
  b.send({{"id", 100}, {"cmd", "fail"}});
  EXPECT_EQ(b.receive(), json({{"id", 100}, {"ok", false}, {"error", "invalid args `x`: \"bad\""}}));
  b.send({{"id", 101}, {"cmd", "nope"}, {"args", {}}});
  EXPECT_EQ(b.receive()["error"], "Command nope not found");
  b.send({{"id", 102}, {"cmd", "echo"}, {"args", "text"}});
  EXPECT_EQ(b.receive(), json({{"id", 102}, {"ok", false}, {"error", "the arguments must be a JSON object"}}));
  b.ws.write(asio::buffer(std::string("not json")));  // no id: dropped
  b.send({{"id", 103}, {"cmd", "big"}});
  const json big = b.receive();
  EXPECT_EQ(big["id"], 103);
  EXPECT_EQ(big["value"].get<std::string>().size(), 1u << 20);
}

TEST_F(BrowserMode, AnswersFromOtherThreadsAndEvents) {
  const std::string cookie = login();
  Bridge one, two;
  ASSERT_EQ(open_bridge(one, cookie, origin), 101);
  ASSERT_EQ(open_bridge(two, cookie, origin), 101);

  one.send({{"id", 1}, {"cmd", "later"}});
  later_ready.get_future().wait();
  one.send({{"id", 2}, {"cmd", "echo"}, {"args", {{"k", "v"}}}});
  EXPECT_EQ(one.receive()["id"], 2);  // the pending call does not hold up the next
  std::thread([a = std::move(later)] { a({true, R"({"late":true})"}); }).join();
  EXPECT_EQ(one.receive(), json({{"id", 1}, {"ok", true}, {"value", {{"late", true}}}}));

  std::thread([this] { events.emit("snapshots-updated", R"({"snapshots":[],"timestamp":5})"); }).join();
  const json expected = {{"event", "snapshots-updated"},
                         {"payload", {{"snapshots", json::array()}, {"timestamp", 5}}}};
  EXPECT_EQ(one.receive(), expected);
  EXPECT_EQ(two.receive(), expected);
}

}  // namespace
}  // namespace quorvel::host
