// Browser mode over real loopback sockets: who gets in, what is served, and the bridge.
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <sstream>
#include <thread>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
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

// Opens in binary mode so the bytes can be compared exactly with what the server sends. The
// argument must start with a slash, because it is appended straight after "/page". A file that
// cannot be opened gives an empty string, not an error.
std::string read_fixture(const std::string& rel) {
  std::ifstream in(std::string(QUORVEL_FIXTURE_DIR) + "/page" + rel, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The server runs on its own thread while the test body plays the client over blocking sockets.
// SetUp registers the fake commands before the server exists and starts the thread last, so no
// request can arrive half way through the setup.
class BrowserMode : public ::testing::Test {
protected:
  void SetUp() override {
    context = build_app_context(embedded_assets(), testing::fake_env({}));
    core.on("echo", [](const std::string& args, AnswerFn a) { a({true, args}); });
    // The answer body is JSON text, so the quotes are part of it: 1,048,576 letters between two
    // quote marks.
    core.on("big", [](const std::string&, AnswerFn a) { a({true, "\"" + std::string(1 << 20, 'x') + "\""}); });
    core.on("fail", [](const std::string&, AnswerFn a) { a({false, "invalid args `x`: \"bad\""}); });
    // {"bytes": n}: a JSON string answer of exactly n bytes.
    core.on("sized", [](const std::string& args, AnswerFn a) {
      // The count includes the two quotes that overwrite the first and last letter, so it has to
      // be at least 2.
      const auto n = json::parse(args)["bytes"].get<std::size_t>();
      std::string body(n, 'x');
      body.front() = body.back() = '"';
      a({true, std::move(body)});
    });
    // The length of the arguments, as text.
    core.on("size", [](const std::string& args, AnswerFn a) { a({true, std::to_string(args.size())}); });
    // Keeps the answer function instead of calling it, which leaves the call pending. It is stored
    // before the promise is set, so a test that waits on the promise finds it in place. A promise
    // can be set once, so a test may send this command a single time.
    core.on("later", [this](const std::string&, AnswerFn a) {
      later = std::move(a);
      later_ready.set_value();
    });
    // Port 0 lets the system choose a free port, so runs side by side do not collide. The chosen
    // number is read back below and goes into the Host and Origin values that the tests send.
    server.emplace(*context, core, events, 0);
    port = server->port();
    host = "127.0.0.1:" + std::to_string(port);
    origin = "http://" + host;
    const std::string url = server->url();
    ticket_target = url.substr(url.find('/', 7));
    // The thread id is stored before run() begins to serve, so it is already set when a test has
    // received an answer and compares it with the thread of a recorded call.
    runner = std::thread([this] {
      server_thread = std::this_thread::get_id();
      server->run();
    });
  }
  void TearDown() override {
    // run() occupies the runner thread until it is told to stop, so joining first would wait
    // forever.
    server->stop();
    runner.join();
  }

  // Opens a new connection for each request and drops it on return, so nothing carries over
  // between requests except what the server itself remembers. A null host_header sends the right
  // host and port. Extra headers are set last and replace an earlier field of the same name.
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
    // Raises the parser's own limit on body size to 16 MiB, so a large answer is not reported as a
    // read error.
    parser.body_limit(16u << 20);
    // An answer to HEAD announces a length but has no body. Without skip the read would wait for
    // bytes that never come.
    if (verb == http::verb::head) parser.skip(true);
    http::read(stream, buf, parser);
    return parser.release();
  }

  // Redeems the ticket; the "name=value" of the session cookie.
  std::string login() {
    // The ticket works once, so a test calls this a single time and keeps the cookie. The value is
    // cut at the first semicolon, which drops the attributes and leaves what a browser would send
    // back. The check is an EXPECT because ASSERT cannot be used in a function that returns a
    // value.
    const Response r = request(http::verb::get, ticket_target, {});
    EXPECT_EQ(r.result(), http::status::see_other);
    const std::string set = std::string(r[http::field::set_cookie]);
    return set.substr(0, set.find(';'));
  }

  // The page's end of a bridge. Writes block, and the io_context runs only inside receive(), so
  // nothing is read between calls and messages wait in the socket until a test asks for them.
  struct Bridge {
    asio::io_context io;
    websocket::stream<beast::tcp_stream> ws{io};

    void send(const json& frame) { ws.write(asio::buffer(frame.dump())); }
    // The next message; null after a long wait without one (a call left unanswered).
    // Sanitized builds parse a 60 MB call many times slower, so they wait longer.
#if defined(QUORVEL_SANITIZE)
    static constexpr std::chrono::seconds kMessageWait{240};
#else
    static constexpr std::chrono::seconds kMessageWait{30};
#endif
    json receive() {
      beast::flat_buffer buf;
      bool done = false;
      beast::error_code ec;
      // An asynchronous read is used because it can be given a time limit through run_for; a
      // blocking read would hang the whole test if an answer never came.
      ws.async_read(buf, [&](beast::error_code e, std::size_t) { ec = e, done = true; });
      // An io_context that has run out of work stays stopped. Without restart the second receive()
      // on a bridge would return at once with nothing read.
      io.restart();
      io.run_for(kMessageWait);
      if (!done) {
        // The read handler refers to local variables here. After cancelling, the context is run
        // again until the handler has finished, so that it cannot write to them once the function
        // has returned.
        beast::get_lowest_layer(ws).socket().cancel();
        io.restart();
        io.run();
        ADD_FAILURE() << "no message within " << kMessageWait.count() << " s";
        return nullptr;
      }
      if (ec) {
        ADD_FAILURE() << "reading a message failed: " << ec.message();
        return nullptr;
      }
      return json::parse(beast::buffers_to_string(buf.data()));
    }
  };

  // Opens /bridge; the HTTP status of a refused upgrade, else 101 and the bridge.
  int open_bridge(Bridge& b, const std::string& cookie, const std::optional<std::string>& from,
                  const std::string* host_header = nullptr) {
    // Connects the plain TCP stream under the WebSocket first; the upgrade request then travels
    // over it.
    beast::get_lowest_layer(b.ws).connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
    b.ws.read_message_max(16u << 20);
    // The decorator edits the upgrade request just before it is sent. It captures the parameters
    // by reference, which holds because the handshake below blocks until it is over. An empty
    // cookie or an absent origin leaves that header out altogether, which is different from
    // sending it empty.
    b.ws.set_option(websocket::stream_base::decorator([&](websocket::request_type& r) {
      if (!cookie.empty()) r.set(http::field::cookie, cookie);
      if (from) r.set(http::field::origin, *from);
      else r.erase(http::field::origin);
    }));
    websocket::response_type res;
    beast::error_code ec;
    // This overload reports a refusal through ec and still fills res, so the caller can see the
    // status, such as 403 or 421. The throwing form would end the test instead.
    b.ws.handshake(res, host_header ? *host_header : host, "/bridge", ec);
    EXPECT_TRUE(cors_free(res)) << "upgrade answer carries CORS headers";
    return ec ? static_cast<int>(res.result_int()) : 101;
  }

  // A template, so that ordinary answers and upgrade answers go through the same check. Field
  // names keep the spelling they had on the wire, hence the two spellings compared.
  template <class Message>
  static bool cors_free(const Message& m) {
    for (const auto& f : m)
      if (std::string_view(f.name_string()).starts_with("Access-Control-") ||
          std::string_view(f.name_string()).starts_with("access-control-"))
        return false;
    return true;
  }

  // Optional because it is built in SetUp. The server is given references to the context, the core
  // and the event bus, so it is declared after them and is destroyed before them.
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

// The order of the first requests matters, because a ticket is used up by the login. Everything
// that must fail without a session comes before it, and the second use of the ticket comes after.
TEST_F(BrowserMode, GuardsOverTheWire) {
  const std::string wrong_host = "localhost:" + std::to_string(port);
  const std::string no_port = "127.0.0.1";
  const std::string evil = "http://evil.example";

  // Before login: no cookie, a wrong ticket, then the ticket, then the used ticket again.
  EXPECT_EQ(request(http::verb::get, "/", {}).result(), http::status::forbidden);
  EXPECT_EQ(request(http::verb::get, "/?ticket=" + std::string(64, '0'), {}).result(), http::status::forbidden);
  // The right ticket under the wrong host gets 421 and is not used up: the login on the next line
  // still succeeds with it.
  EXPECT_EQ(request(http::verb::get, ticket_target, {}, &wrong_host).result(), http::status::misdirected_request);
  const std::string cookie = login();
  // Browsers share cookies between all ports of a host, so the port in the name keeps two running
  // servers from overwriting each other's session. This is an ASSERT because the tables below rely
  // on a real cookie.
  ASSERT_THAT(cookie, ::testing::StartsWith("quorvel_session_" + std::to_string(port) + "="));
  EXPECT_EQ(request(http::verb::get, ticket_target, {}).result(), http::status::forbidden);
  std::string wrong = cookie;
  // Changes one character and keeps the length, so the value is wrong in its last place alone. A
  // final '0' becomes '1' and anything else becomes '0', which guarantees a difference.
  wrong.back() = wrong.back() == '0' ? '1' : '0';

  // A null host means the right one. The two POST rows differ in their origin and show the order
  // of the checks: a foreign origin gets 403 before the method is looked at, while the page's own
  // origin gets as far as 405. A used ticket with a valid cookie still redirects, so reloading the
  // first address works.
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
      {"used ticket with cookie",
       http::verb::get,
       ticket_target,
       nullptr,
       {{http::field::cookie, cookie}},
       http::status::see_other},
      {"wrong host",
       http::verb::get,
       "/",
       &wrong_host,
       {{http::field::cookie, cookie}},
       http::status::misdirected_request},
      {"host without port",
       http::verb::get,
       "/",
       &no_port,
       {{http::field::cookie, cookie}},
       http::status::misdirected_request},
      {"post from elsewhere",
       http::verb::post,
       "/",
       nullptr,
       {{http::field::cookie, cookie}, {http::field::origin, evil}},
       http::status::forbidden},
      {"preflight from elsewhere",
       http::verb::options,
       "/bridge",
       nullptr,
       {{http::field::origin, evil}, {http::field::access_control_request_method, "POST"}},
       http::status::forbidden},
      {"post from the page",
       http::verb::post,
       "/",
       nullptr,
       {{http::field::cookie, cookie}, {http::field::origin, origin}},
       http::status::method_not_allowed},
      {"unknown path",
       http::verb::get,
       "/missing.js",
       nullptr,
       {{http::field::cookie, cookie}},
       http::status::not_found},
      {"bridge without upgrade",
       http::verb::get,
       "/bridge",
       nullptr,
       {{http::field::cookie, cookie}},
       http::status::not_found},
  };
  for (const auto& c : cases) {
    const Response r = request(c.verb, c.target, c.headers, c.host);
    EXPECT_EQ(r.result(), c.status) << c.what;
    EXPECT_TRUE(cors_free(r)) << c.what;
  }

  // The same guards on the upgrade. An absent Origin is let in when the cookie is right, but the
  // text "null", which browsers send for pages without an origin of their own, is refused like any
  // foreign one.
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
    // A new bridge for each row; an accepted one is dropped at the end of its round without a
    // closing handshake.
    Bridge b;
    EXPECT_EQ(open_bridge(b, u.cookie, u.origin, u.host), u.status) << u.what;
  }
  // Opening a bridge runs no command, and none of the refused requests got through to the core
  // either.
  EXPECT_TRUE(core.calls().empty());
}

TEST_F(BrowserMode, ServesTheEmbeddedPage) {
  const std::string cookie = login();
  // The target and the file differ on purpose: "/" stands for index.html, and a query after the
  // path does not change which file is found.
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
    // No Accept-Encoding is sent here, so the answer has to be the file's plain bytes with no
    // encoding header.
    const Response plain = request(http::verb::get, f.target, {{http::field::cookie, cookie}});
    EXPECT_EQ(plain.result(), http::status::ok) << f.target;
    EXPECT_EQ(plain[http::field::content_type], f.type) << f.target;
    EXPECT_EQ(plain.count(http::field::content_encoding), 0u) << f.target;
    EXPECT_EQ(plain.body(), bytes) << f.target;
    EXPECT_EQ(plain["Content-Security-Policy"], context->content_security_policy);

    const Response packed =
        request(http::verb::get, f.target,
                {{http::field::cookie, cookie}, {http::field::accept_encoding, "gzip, deflate, br"}});
    EXPECT_EQ(packed[http::field::content_encoding], "gzip") << f.target;
    // The compressed bytes may vary, so they are unpacked and compared with the file. If unpacking
    // fails the value is empty and the comparison shows it.
    EXPECT_EQ(gunzip(packed.body()).value_or(""), bytes) << f.target;

    const Response head = request(http::verb::head, f.target, {{http::field::cookie, cookie}});
    EXPECT_EQ(head.result(), http::status::ok);
    // HEAD must announce the size of the unpacked file, since this request does not accept gzip.
    EXPECT_EQ(head[http::field::content_length], std::to_string(bytes.size())) << f.target;
  }
}

TEST_F(BrowserMode, BridgeAnswersInOrderOnTheServerThread) {
  const std::string cookie = login();
  Bridge b;
  ASSERT_EQ(open_bridge(b, cookie, origin), 101);
  constexpr int kCalls = 40;
  // All 40 calls are written before the first answer is read, so the server has a queue to keep in
  // order. The doubled braces make a JSON object; a single pair around "n" and i would make an
  // array.
  for (int i = 0; i < kCalls; ++i) b.send({{"id", i}, {"cmd", "echo"}, {"args", {{"n", i}}}});
  for (int i = 0; i < kCalls; ++i) {
    const json a = b.receive();
    EXPECT_EQ(a, json({{"id", i}, {"ok", true}, {"value", {{"n", i}}}}));
  }
  const auto calls = core.calls();
  ASSERT_EQ(calls.size(), static_cast<size_t>(kCalls));
  for (int i = 0; i < kCalls; ++i) {
    // The core receives the arguments as JSON text, so they are compared with the dumped form and
    // not with a JSON value.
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
  // An answer to the dropped frame would have arrived first and failed this check on the id, so it
  // also proves that nothing was sent for it.
  EXPECT_EQ(big["id"], 103);
  EXPECT_EQ(big["value"].get<std::string>().size(), 1u << 20);
}

// One WebSocket frame as it came off the wire (a server's frames are not masked).
struct WireFrame {
  // Set on the last frame of a message. A message sent in several frames starts with one where it
  // is clear.
  bool fin = false;
  int opcode = 0;
  std::string payload;
};

// Reads straight from the socket, past the WebSocket stream, because that stream joins frames and
// would hide how a message was split. Do not mix it with receive() on one bridge, since either
// could take bytes the other needs.
WireFrame read_wire_frame(tcp::socket& s) {
  unsigned char h[2];
  asio::read(s, asio::buffer(h));
  // The top bit of the first byte marks the final frame and the low four bits hold the opcode. For
  // example, 0x81 is a final text frame.
  WireFrame f{(h[0] & 0x80) != 0, h[0] & 0x0f, {}};
  std::uint64_t len = h[1] & 0x7f;
  // Lengths up to 125 fit in the second byte. There 126 means that two more bytes hold the length
  // and 127 means eight, highest byte first. The bytes 0x10 and 0x68 give 16 * 256 + 104 = 4200.
  if (len >= 126) {
    unsigned char ext[8];
    const std::size_t n = len == 126 ? 2 : 8;
    asio::read(s, asio::buffer(ext, n));
    len = 0;
    for (std::size_t i = 0; i < n; ++i) len = (len << 8) | ext[i];
  }
  f.payload.resize(len);
  asio::read(s, asio::buffer(f.payload));
  return f;
}

// The server's end of the connection whose client end is `client`, found among this
// process's descriptors.
int server_end_of(const tcp::socket& client) {
  // The server lives in this same process, so its sockets are among our own descriptors. The
  // descriptor returned still belongs to the server and must not be closed; -1 means that no match
  // was found.
  const auto mine = client.local_endpoint();
  const auto theirs = client.remote_endpoint();
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    const int fd = std::stoi(entry.path().filename().string());
    sockaddr_in local{}, peer{};
    socklen_t a = sizeof local, b = sizeof peer;
    // Files and pipes fail the first call and a listening socket, which has no peer, fails the
    // second, so both are passed over.
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &a) != 0 ||
        ::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &b) != 0 || local.sin_family != AF_INET)
      continue;
    // Both ports are compared, crosswise. The server's port alone would match its other
    // connections too, and the client's own end has the same two ports the other way round.
    if (ntohs(local.sin_port) == theirs.port() && ntohs(peer.sin_port) == mine.port()) return fd;
  }
  return -1;
}

// No fixed stall, without timing anything: the accepted socket sends at once (no wait for
// the page's delayed acknowledgement behind a partly sent answer), and an answer of any
// size leaves as one final frame holding the whole message.
TEST_F(BrowserMode, AnswersOfEverySizeLeaveWholeOnANoDelaySocket) {
  const std::string cookie = login();
  Bridge b;
  ASSERT_EQ(open_bridge(b, cookie, origin), 101);
  tcp::socket& raw = beast::get_lowest_layer(b.ws).socket();
  // TCP_NODELAY belongs to one end of a connection, so reading it from the client's socket would
  // say nothing about the server's.
  const int fd = server_end_of(raw);
  ASSERT_GE(fd, 0) << "the server's socket of this connection";
  int nodelay = 0;
  socklen_t len = sizeof nodelay;
  ASSERT_EQ(::getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &nodelay, &len), 0);
  EXPECT_NE(nodelay, 0) << "TCP_NODELAY on the accepted connection";

  int id = 0;
  // Beast by default splits a message into frames at its 4096-byte write buffer, so the sizes lie
  // below, around and far above that, up to 10 MiB.
  for (const std::size_t bytes : {100u, 1u << 10, 4u << 10, 4200u, 16u << 10, 64u << 10, 1u << 20, 10u << 20}) {
    b.send({{"id", ++id}, {"cmd", "sized"}, {"args", {{"bytes", bytes}}}});
    const WireFrame f = read_wire_frame(raw);
    EXPECT_TRUE(f.fin) << bytes << " bytes: the first frame is the whole message";
    EXPECT_EQ(f.opcode, 1) << bytes << " bytes: a text frame";
    // With exceptions turned off, a cut-off message gives a discarded value, which the next line
    // reports as a failure instead of throwing.
    const json a = json::parse(f.payload, nullptr, false);
    ASSERT_TRUE(a.is_object()) << bytes << " bytes: the frame holds a JSON message";
    EXPECT_EQ(a["id"], id);
    // The requested size counts the two quotes of the JSON string: 100 bytes carry 98 letters.
    EXPECT_EQ(a["value"].get<std::string>().size(), bytes - 2) << bytes;
  }
}

// A frame that is not JSON but names its id is answered, so the page's call settles.
TEST_F(BrowserMode, BrokenFramesWithAnIdAreAnswered) {
  const std::string cookie = login();
  Bridge b;
  ASSERT_EQ(open_bridge(b, cookie, origin), 101);
  const std::string deep = std::string(300, '[') + std::string(300, ']');
  // Each frame has a sound outer shape and one broken value: numbers beyond the range of a double,
  // a lone surrogate, and 300 nested arrays. In the last row the id comes after the broken number,
  // so it has to be found even behind the point where parsing fails.
  const struct {
    std::string frame;
    const char* reason;
  } cases[] = {
      {R"({"id":21,"cmd":"echo","args":{"n":1e999}})", "number overflow"},
      {R"({"id":22,"cmd":"echo","args":{"s":"\udc00"}})", "surrogate"},
      {R"({"id":23,"cmd":"echo","args":{"d":)" + deep + "}}", "nests deeper than 256 levels"},
      {R"({"cmd":"echo","args":{"n":-1e400},"id":24})", "number overflow"},
  };
  int id = 20;
  for (const auto& c : cases) {
    b.ws.write(asio::buffer(c.frame));
    const json a = b.receive();
    // The ids run from 21 to 24 in table order, so counting up from 20 also checks that each
    // answer belongs to its own frame.
    EXPECT_EQ(a["id"], ++id) << c.frame;
    EXPECT_EQ(a["ok"], false) << c.frame;
    EXPECT_THAT(a["error"].get<std::string>(),
                ::testing::AllOf(::testing::StartsWith("the call of command `echo` is not valid JSON"),
                                 ::testing::HasSubstr(c.reason)))
        << c.frame;
  }
  EXPECT_TRUE(core.calls().empty());
}

// Silent connections never keep the page out: at the cap the longest-waiting one that
// has sent nothing gives way, so the page and a new bridge still get in; the cap holds.
TEST_F(BrowserMode, SilentConnectionsNeverLockThePageOut) {
  asio::io_context io;
  std::vector<tcp::socket> silent;
  // The system completes a connection before the server accepts it, so all 40 succeed at once from
  // the client's side. That is why the result is polled for below.
  for (int i = 0; i < 40; ++i) {
    silent.emplace_back(io);
    silent.back().connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
  }
  // Each closed socket answers end-of-file; an open one would block.
  auto closed_ones = [&] {
    std::vector<bool> closed;
    for (auto& s : silent) {
      // In non-blocking mode an open, silent socket reports that it would block and counts as not
      // closed, so one pass over the list never waits.
      s.non_blocking(true);
      char c;
      beast::error_code ec;
      s.read_some(asio::buffer(&c, 1), ec);
      closed.push_back(ec == asio::error::eof || ec == asio::error::connection_reset);
    }
    return closed;
  };
  auto count = [](const std::vector<bool>& v) { return std::count(v.begin(), v.end(), true); };
  std::vector<bool> closed;
  // Waits up to about 3 seconds, 300 rounds of 10 ms, and leaves as soon as 8 sockets are closed.
  for (int tries = 0; tries < 300; ++tries) {
    closed = closed_ones();
    if (count(closed) >= 8) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // The oldest gave way to the newest.
  EXPECT_EQ(count(closed), 8);
  // The list is in order of connecting, so the first eight are the ones that waited longest. With
  // 40 opened and 8 closed, 32 remain.
  for (int i = 0; i < 8; ++i) EXPECT_TRUE(closed[i]) << i;

  // With the cap full of silent sockets: the page loads, a bridge opens and answers.
  const std::string cookie = login();
  EXPECT_FALSE(cookie.empty());
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(request(http::verb::get, "/", {{http::field::cookie, cookie}}).result(), http::status::ok) << i;
  Bridge b;
  ASSERT_EQ(open_bridge(b, cookie, origin), 101);
  b.send({{"id", 1}, {"cmd", "echo"}, {"args", {{"n", 1}}}});
  EXPECT_EQ(b.receive(), json({{"id", 1}, {"ok", true}, {"value", {{"n", 1}}}}));

  // The cap still holds: the first load found it full and took a silent one's place.
  EXPECT_GE(count(closed_ones()), 9);
  for (auto& s : silent) s.close();
}

// A large call is parsed aside: a small call on another socket, sent once the server holds
// the whole large one, is handed to the core first; calls of one socket keep their order.
TEST_F(BrowserMode, SmallCallGoesAheadOfALargeOneBeingParsed) {
  const std::string cookie = login();
  Bridge large, small;
  ASSERT_EQ(open_bridge(large, cookie, origin), 101);
  ASSERT_EQ(open_bridge(small, cookie, origin), 101);
  std::string frame = R"({"id":1,"cmd":"size","args":{"values":[)";
  while (frame.size() < (60u << 20)) frame += "12345.678901,-0.000123456789,98765432.1,";
  frame += R"(0]}})";
  large.ws.write(asio::buffer(frame));
  // Sent on the same socket as the large call, so it has to wait for it even though it is tiny
  // itself.
  large.send({{"id", 2}, {"cmd", "echo"}, {"args", {{"after", "large"}}}});
  // Wait until the server has read every byte of both, then call on the other socket.
  const int server_fd = server_end_of(beast::get_lowest_layer(large.ws).socket());
  ASSERT_GE(server_fd, 0);
  // FIONREAD gives the number of bytes that have arrived at the server's socket and are still
  // unread. Both writes have returned, so zero means the server has taken them in. Without this
  // wait, the small call could win just because the large one was still arriving.
  for (int pending = 1; pending > 0;) {
    ASSERT_EQ(::ioctl(server_fd, FIONREAD, &pending), 0);
    if (pending > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  small.send({{"id", 7}, {"cmd", "echo"}, {"args", {{"n", 7}}}});
  EXPECT_EQ(small.receive(), json({{"id", 7}, {"ok", true}, {"value", {{"n", 7}}}}));
  const json answer = large.receive();
  EXPECT_EQ(answer["id"], 1);
  EXPECT_EQ(answer["ok"], true);
  EXPECT_EQ(large.receive(), json({{"id", 2}, {"ok", true}, {"value", {{"after", "large"}}}}));

  std::vector<std::string> order;
  for (const auto& c : core.calls()) {
    order.push_back(c.name);
    EXPECT_EQ(c.thread, server_thread);
  }
  // The first echo is the small call from the other socket. The second is the one queued behind
  // the large call, so it comes after "size".
  EXPECT_EQ(order, (std::vector<std::string>{"echo", "size", "echo"}));
}

TEST_F(BrowserMode, AnswersFromOtherThreadsAndEvents) {
  const std::string cookie = login();
  Bridge one, two;
  ASSERT_EQ(open_bridge(one, cookie, origin), 101);
  ASSERT_EQ(open_bridge(two, cookie, origin), 101);

  one.send({{"id", 1}, {"cmd", "later"}});
  // Waits until the core holds the answer function, so the second call is sent while the first is
  // known to be pending.
  later_ready.get_future().wait();
  one.send({{"id", 2}, {"cmd", "echo"}, {"args", {{"k", "v"}}}});
  EXPECT_EQ(one.receive()["id"], 2);  // the pending call does not hold up the next
  // Answers from a thread that is not the server's, and joins it before reading, so the answer
  // must reach the socket without the server's thread having produced it.
  std::thread([a = std::move(later)] { a({true, R"({"late":true})"}); }).join();
  EXPECT_EQ(one.receive(), json({{"id", 1}, {"ok", true}, {"value", {{"late", true}}}}));

  // An event has no id and belongs to no call, so both open bridges must receive the same message.
  std::thread([this] { events.emit("snapshots-updated", R"({"snapshots":[],"timestamp":5})"); }).join();
  const json expected = {{"event", "snapshots-updated"}, {"payload", {{"snapshots", json::array()}, {"timestamp", 5}}}};
  EXPECT_EQ(one.receive(), expected);
  EXPECT_EQ(two.receive(), expected);
}

}  // namespace
}  // namespace quorvel::host
