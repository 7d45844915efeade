#include "host/browser_server.hpp"

#include <chrono>
#include <cstdio>
#include <deque>
#include <stdexcept>
#include <vector>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include "host/bridge_messages.hpp"
#include "host/browser_guard.hpp"

namespace quorvel::host {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using namespace std::chrono_literals;

constexpr auto kUse = asio::as_tuple(asio::use_awaitable);
constexpr std::size_t kMaxFrame = 64u << 20;

using Request = http::request<http::string_body>;
using Response = http::response<http::string_body>;

std::string_view sv(beast::string_view s) { return {s.data(), s.size()}; }

// One page connection: frames out go through a queue, one write at a time.
struct Bridge : std::enable_shared_from_this<Bridge> {
  explicit Bridge(beast::tcp_stream s) : ws(std::move(s)) {}

  void send(std::string message) {
    if (closed) return;
    queue.push_back(std::move(message));
    if (writing) return;
    writing = true;
    asio::co_spawn(ws.get_executor(), write_all(shared_from_this()), asio::detached);
  }

  static asio::awaitable<void> write_all(std::shared_ptr<Bridge> self) {
    while (!self->queue.empty() && !self->closed) {
      auto [ec, n] = co_await self->ws.async_write(asio::buffer(self->queue.front()), kUse);
      if (ec) {
        self->closed = true;
        break;
      }
      self->queue.pop_front();
    }
    self->queue.clear();
    self->writing = false;
  }

  websocket::stream<beast::tcp_stream> ws;
  std::deque<std::string> queue;
  bool writing = false;
  bool closed = false;
};

}  // namespace

struct BrowserServer::Impl {
  const AppContext& context;
  CommandCore& core;
  EventBus& events;
  std::shared_ptr<asio::io_context> io = std::make_shared<asio::io_context>(1);
  tcp::acceptor acceptor{*io};
  std::unique_ptr<BrowserGuard> guard;
  std::vector<std::weak_ptr<Bridge>> bridges;
  int subscription = 0;

  Impl(const AppContext& c, CommandCore& k, EventBus& e) : context(c), core(k), events(e) {}

  asio::awaitable<void> accept_loop();
  asio::awaitable<void> serve(tcp::socket socket);
  asio::awaitable<void> bridge(beast::tcp_stream stream, Request req);
  void handle_frame(const std::shared_ptr<Bridge>& b, const std::string& frame);
  Response respond(const Request& req, GuardVerdict verdict, bool upgrade);
  void broadcast(std::string message);
};

namespace {

Response plain(const Request& req, http::status status, std::string_view text) {
  Response res{status, req.version()};
  res.set(http::field::content_type, "text/plain; charset=utf-8");
  res.set(http::field::cache_control, "no-store");
  res.body() = std::string(text);
  res.keep_alive(req.keep_alive());
  res.prepare_payload();
  return res;
}

Response redirect_home(const Request& req, const std::string* set_cookie) {
  Response res{http::status::see_other, req.version()};
  res.set(http::field::location, "/");
  res.set(http::field::cache_control, "no-store");
  if (set_cookie) res.set(http::field::set_cookie, *set_cookie);
  res.keep_alive(req.keep_alive());
  res.prepare_payload();
  return res;
}

}  // namespace

Response BrowserServer::Impl::respond(const Request& req, GuardVerdict verdict, bool upgrade) {
  switch (verdict) {
    case GuardVerdict::WrongHost:
      return plain(req, http::status::misdirected_request, "wrong host");
    case GuardVerdict::Forbidden:
      return plain(req, http::status::forbidden,
                   "forbidden: open the address the terminal printed (its ticket works once)");
    case GuardVerdict::IssueCookie: {
      const auto cookie = guard->set_cookie_header();
      return redirect_home(req, &cookie);
    }
    case GuardVerdict::StripTicket:
      return redirect_home(req, nullptr);
    case GuardVerdict::Allow:
      break;
  }
  if (upgrade) return plain(req, http::status::not_found, "not found");
  const bool head = req.method() == http::verb::head;
  if (!head && req.method() != http::verb::get) {
    auto res = plain(req, http::status::method_not_allowed, "method not allowed");
    res.set(http::field::allow, "GET, HEAD");
    return res;
  }
  const EmbeddedAsset* asset = context.assets.find(sv(req.target()));
  if (!asset) return plain(req, http::status::not_found, "not found");

  Response res{http::status::ok, req.version()};
  res.set(http::field::content_type, content_type_for(asset->path));
  res.set("Content-Security-Policy", context.policy_for(asset->path));
  res.set(http::field::cache_control, "no-cache");
  res.set(http::field::vary, "Accept-Encoding");
  res.keep_alive(req.keep_alive());
  std::size_t length = 0;
  if (accepts_gzip(sv(req[http::field::accept_encoding]))) {
    res.set(http::field::content_encoding, "gzip");
    length = asset->gzip_size;
    if (!head) res.body() = std::string(asset->gzip_bytes());
  } else {
    length = asset->raw_size;
    if (!head) {
      auto raw = gunzip(asset->gzip_bytes());
      if (!raw) return plain(req, http::status::internal_server_error, "broken embedded asset");
      res.body() = std::move(*raw);
    }
  }
  res.content_length(length);
  return res;
}

asio::awaitable<void> BrowserServer::Impl::accept_loop() {
  for (;;) {
    auto [ec, socket] = co_await acceptor.async_accept(kUse);
    if (ec == asio::error::operation_aborted || !acceptor.is_open()) co_return;
    if (ec) continue;
    asio::co_spawn(*io, serve(std::move(socket)), asio::detached);
  }
}

asio::awaitable<void> BrowserServer::Impl::serve(tcp::socket socket) {
  beast::tcp_stream stream(std::move(socket));
  beast::flat_buffer buffer;
  for (;;) {
    http::request_parser<http::string_body> parser;
    parser.header_limit(16 * 1024);
    parser.body_limit(64 * 1024);
    stream.expires_after(120s);
    auto [ec, n] = co_await http::async_read(stream, buffer, parser, kUse);
    if (ec) break;
    Request req = parser.release();

    std::string cookies;
    for (auto [it, end] = req.equal_range(http::field::cookie); it != end; ++it) {
      if (!cookies.empty()) cookies += "; ";
      cookies += sv(it->value());
    }
    const bool upgrade = websocket::is_upgrade(req);
    const auto origin = req.find(http::field::origin);
    GuardRequest g{sv(req.method_string()), sv(req.target()), sv(req[http::field::host]),
                   origin != req.end(), origin != req.end() ? sv(origin->value()) : "",
                   cookies, upgrade};
    const auto verdict = guard->check(g);
    const auto path = sv(req.target()).substr(0, sv(req.target()).find('?'));
    if (upgrade && verdict == GuardVerdict::Allow && path == "/bridge") {
      stream.expires_never();
      co_await bridge(std::move(stream), std::move(req));
      co_return;
    }
    Response res = respond(req, verdict, upgrade);
    const bool keep = res.keep_alive();
    auto [wec, wn] = co_await http::async_write(stream, res, kUse);
    if (wec || !keep) break;
  }
  beast::error_code ignored;
  stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
}

asio::awaitable<void> BrowserServer::Impl::bridge(beast::tcp_stream stream, Request req) {
  auto b = std::make_shared<Bridge>(std::move(stream));
  b->ws.set_option(websocket::stream_base::timeout{30s, 300s, true});
  b->ws.read_message_max(kMaxFrame);
  b->ws.text(true);
  auto [aec] = co_await b->ws.async_accept(req, kUse);
  if (aec) co_return;
  bridges.push_back(b);
  beast::flat_buffer buffer;
  for (;;) {
    auto [ec, n] = co_await b->ws.async_read(buffer, kUse);
    if (ec) break;
    const std::string frame = beast::buffers_to_string(buffer.data());
    buffer.consume(buffer.size());
    handle_frame(b, frame);
  }
  b->closed = true;
  std::erase_if(bridges, [&](const std::weak_ptr<Bridge>& w) {
    auto s = w.lock();
    return !s || s == b;
  });
}

void BrowserServer::Impl::handle_frame(const std::shared_ptr<Bridge>& b, const std::string& frame) {
  std::string id;
  auto call = parse_page_call(frame, &id);
  if (!call) {
    if (id.empty()) std::fprintf(stderr, "browser bridge: frame dropped: %s\n", call.error().c_str());
    else b->send(framed_answer_message(id, {false, call.error()}));
    return;
  }
  std::weak_ptr<asio::io_context> io_ref = io;
  std::weak_ptr<Bridge> to = b;
  core.invoke(std::move(call->cmd), std::move(call->args_json),
              [io_ref, to, id = std::move(call->id_json)](Answer a) {
                auto ioc = io_ref.lock();
                if (!ioc) return;
                asio::post(*ioc, [to, m = framed_answer_message(id, a)]() mutable {
                  if (auto s = to.lock()) s->send(std::move(m));
                });
              });
}

void BrowserServer::Impl::broadcast(std::string message) {
  for (const auto& w : bridges)
    if (auto s = w.lock()) s->send(message);
}

BrowserServer::BrowserServer(const AppContext& context, CommandCore& core, EventBus& events,
                             std::uint16_t port)
    : impl_(std::make_unique<Impl>(context, core, events)) {
  beast::error_code ec;
  const tcp::endpoint at(asio::ip::make_address_v4("127.0.0.1"), port);
  auto& a = impl_->acceptor;
  a.open(at.protocol(), ec);
  if (!ec) a.set_option(tcp::acceptor::reuse_address(true), ec);
  if (!ec) a.bind(at, ec);
  if (!ec) a.listen(asio::socket_base::max_listen_connections, ec);
  if (ec)
    throw std::runtime_error("cannot listen on 127.0.0.1:" + std::to_string(port) + ": " +
                             ec.message());
  impl_->guard = std::make_unique<BrowserGuard>(a.local_endpoint().port());
  std::weak_ptr<asio::io_context> io_ref = impl_->io;
  Impl* d = impl_.get();
  impl_->subscription = events.subscribe([io_ref, d](const std::string& name, const std::string& p) {
    auto ioc = io_ref.lock();
    if (!ioc) return;
    asio::post(*ioc, [d, m = event_message(name, p)]() mutable { d->broadcast(std::move(m)); });
  });
  asio::co_spawn(*impl_->io, impl_->accept_loop(), asio::detached);
}

BrowserServer::~BrowserServer() {
  impl_->events.unsubscribe(impl_->subscription);
  impl_->io->stop();
  beast::error_code ignored;
  impl_->acceptor.close(ignored);
}

std::uint16_t BrowserServer::port() const { return impl_->guard->port(); }
std::string BrowserServer::url() const { return impl_->guard->url(); }

void BrowserServer::run() {
  impl_->io->restart();
  impl_->io->run();
}

void BrowserServer::stop() { impl_->io->stop(); }

}  // namespace quorvel::host
