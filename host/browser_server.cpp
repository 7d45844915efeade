#include "host/browser_server.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <deque>
#include <list>
#include <new>
#include <stdexcept>
#include <vector>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include "host/bridge_messages.hpp"
#include "host/browser_guard.hpp"
#include "host/memory_release.hpp"

namespace quorvel::host {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using namespace std::chrono_literals;

constexpr auto kUse = asio::as_tuple(asio::use_awaitable);
// A page sends its request at once; a connection that has said nothing by then is dropped.
constexpr auto kRequestDeadline = 10s;
constexpr auto kResponseDeadline = 60s;
// Connections not (yet) upgraded to the bridge. A page opens a handful; at the cap a new
// one takes the place of the longest-waiting connection that is between requests (silent
// ones first of all), and is closed only when every one is busy answering.
constexpr std::size_t kMaxHttpConnections = 32;
// After a failed accept (descriptors used up): the connection stays queued; try again soon.
constexpr auto kAcceptBackoff = 100ms;
// A bridge read buffer grown past this by one large call is given back afterwards.
constexpr std::size_t kKeptReadBuffer = 1u << 20;
// Calls larger than this are parsed on a worker, so the loop goes on serving other sockets.
constexpr std::size_t kParseAsideBytes = 256u << 10;

using Request = http::request<http::string_body>;
using Response = http::response<http::string_body>;

std::string_view sv(beast::string_view s) { return {s.data(), s.size()}; }

// One message to the page. An answer's value goes out as it came from the command,
// uncopied, between a head and a tail.
struct Outgoing {
  std::string head;
  std::string body;
  std::string_view tail;
  std::size_t transient = 0;  // bytes this call held: frame and answer
};

// One page connection: messages out go through a queue, one write at a time, each as
// one WebSocket frame.
struct Bridge : std::enable_shared_from_this<Bridge> {
  explicit Bridge(beast::tcp_stream s) : ws(std::move(s)) {}

  void send(Outgoing message) {
    if (closed) return;
    queue.push_back(std::move(message));
    if (writing) return;
    writing = true;
    asio::co_spawn(ws.get_executor(), write_all(shared_from_this()), asio::detached);
  }

  static asio::awaitable<void> write_all(std::shared_ptr<Bridge> self) {
    while (!self->queue.empty() && !self->closed) {
      const Outgoing& m = self->queue.front();
      const std::array<asio::const_buffer, 3> parts{asio::buffer(m.head), asio::buffer(m.body), asio::buffer(m.tail)};
      auto [ec, n] = co_await self->ws.async_write(parts, kUse);
      if (ec) {
        self->closed = true;
        break;
      }
      const std::size_t transient = std::max(self->queue.front().transient, n);
      self->queue.pop_front();
      release_memory_after(transient);
    }
    self->queue.clear();
    self->writing = false;
  }

  websocket::stream<beast::tcp_stream> ws;
  std::deque<Outgoing> queue;
  bool writing = false;
  bool closed = false;
  // Calls of this socket not yet handed to the core, in arrival order: behind one being
  // parsed on a worker.
  std::deque<beast::flat_buffer> calls;
  bool parsing_aside = false;
};

// An HTTP connection's place under the cap, taken when it is accepted. `waiting` while it
// reads the start of a request: such a connection may be evicted to let a new one in.
struct HttpSlot {
  beast::tcp_stream* stream = nullptr;  // once its coroutine runs
  std::chrono::steady_clock::time_point since;
  bool waiting = true;
  bool evicted = false;
};

Outgoing whole(std::string message) { return Outgoing{std::move(message), {}, {}, 0}; }

Outgoing answer_to(std::string_view id_json, Answer a, std::size_t frame_bytes) {
  Outgoing m;
  if (a.ok && !a.body.empty()) {
    auto parts = framed_answer_parts(id_json);
    m.head = std::move(parts.head);
    m.tail = parts.tail;
    m.body = std::move(a.body);
  } else {
    m.head = framed_answer_message(id_json, a);
  }
  m.transient = frame_bytes + m.head.size() + m.body.size();
  return m;
}

}  // namespace

struct BrowserServer::Impl {
  const AppContext& context;
  CommandCore& core;
  EventBus& events;
  std::shared_ptr<asio::io_context> io = std::make_shared<asio::io_context>(1);
  tcp::acceptor acceptor{*io};
  std::unique_ptr<BrowserGuard> guard;
  std::vector<std::weak_ptr<Bridge>> bridges;
  std::list<HttpSlot> http_slots;  // accepted, not upgraded, not closed
  asio::thread_pool parsers{1};
  // False once the server is going: coroutines destroyed with the loop leave the slots be.
  std::shared_ptr<bool> alive = std::make_shared<bool>(true);
  int subscription = 0;

  Impl(const AppContext& c, CommandCore& k, EventBus& e) : context(c), core(k), events(e) {}
  ~Impl() {
    *alive = false;
    parsers.stop();
    parsers.join();
  }

  asio::awaitable<void> accept_loop();
  asio::awaitable<void> serve(tcp::socket socket, std::list<HttpSlot>::iterator slot);
  asio::awaitable<void> bridge(beast::tcp_stream stream, Request req);
  std::size_t http_connections() const;
  bool make_room();
  void handle_frame(const std::shared_ptr<Bridge>& b, beast::flat_buffer& frame);
  void next_call(const std::shared_ptr<Bridge>& b);
  void dispatch(const std::shared_ptr<Bridge>& b, Result<PageCall> call, std::string id, std::size_t frame_bytes);
  Response respond(const Request& req, GuardVerdict verdict, bool upgrade);
  void broadcast(const std::string& message);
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
    case GuardVerdict::WrongHost: return plain(req, http::status::misdirected_request, "wrong host");
    case GuardVerdict::Forbidden:
      return plain(req, http::status::forbidden,
                   "forbidden: open the address the terminal printed (its ticket works once)");
    case GuardVerdict::IssueCookie: {
      const auto cookie = guard->set_cookie_header();
      return redirect_home(req, &cookie);
    }
    case GuardVerdict::StripTicket: return redirect_home(req, nullptr);
    case GuardVerdict::Allow: break;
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
  asio::steady_timer backoff(*io);
  std::string last_failure;
  for (;;) {
    auto [ec, socket] = co_await acceptor.async_accept(kUse);
    if (ec == asio::error::operation_aborted || !acceptor.is_open()) co_return;
    if (ec) {
      if (ec.message() != last_failure) {
        last_failure = ec.message();
        std::fprintf(stderr, "browser mode: accepting a connection failed: %s; retrying\n", last_failure.c_str());
      }
      backoff.expires_after(kAcceptBackoff);
      co_await backoff.async_wait(kUse);
      continue;
    }
    last_failure.clear();
    if (http_connections() >= kMaxHttpConnections && !make_room()) {
      beast::error_code ignored;
      socket.close(ignored);
      continue;
    }
    // Small writes go out at once: no wait for the peer's delayed acknowledgement.
    beast::error_code nodelay;
    socket.set_option(tcp::no_delay(true), nodelay);
    http_slots.push_back(HttpSlot{nullptr, std::chrono::steady_clock::now()});
    asio::co_spawn(*io, serve(std::move(socket), std::prev(http_slots.end())), asio::detached);
  }
}

std::size_t BrowserServer::Impl::http_connections() const {
  return static_cast<std::size_t>(std::ranges::count_if(http_slots, [](const HttpSlot& s) { return !s.evicted; }));
}

bool BrowserServer::Impl::make_room() {
  auto oldest = http_slots.end();
  for (auto it = http_slots.begin(); it != http_slots.end(); ++it)
    if (it->waiting && it->stream && !it->evicted && (oldest == http_slots.end() || it->since < oldest->since))
      oldest = it;
  if (oldest == http_slots.end()) return false;
  // Its read ends with an error and its coroutine ends; its place is free from now on.
  beast::error_code ignored;
  oldest->stream->socket().shutdown(tcp::socket::shutdown_both, ignored);
  oldest->stream->socket().close(ignored);
  oldest->evicted = true;
  return true;
}

asio::awaitable<void> BrowserServer::Impl::serve(tcp::socket socket, std::list<HttpSlot>::iterator slot) {
  beast::tcp_stream stream(std::move(socket));
  slot->stream = &stream;
  struct Place {
    Impl& d;
    std::list<HttpSlot>::iterator at;
    std::shared_ptr<bool> alive;
    bool counted = true;
    // Null once make_room() gave the place away.
    HttpSlot* get() { return counted && !at->evicted ? &*at : nullptr; }
    void release() {
      if (!counted || !*alive) return;
      d.http_slots.erase(at);
      counted = false;
    }
    ~Place() { release(); }
  } place{*this, slot, alive};

  beast::flat_buffer buffer;
  for (;;) {
    if (HttpSlot* slot = place.get()) {
      slot->waiting = true;
      slot->since = std::chrono::steady_clock::now();
    } else {
      break;
    }
    http::request_parser<http::string_body> parser;
    parser.header_limit(16 * 1024);
    parser.body_limit(64 * 1024);
    stream.expires_after(kRequestDeadline);
    auto [ec, n] = co_await http::async_read(stream, buffer, parser, kUse);
    if (ec) break;
    HttpSlot* slot = place.get();
    if (!slot) break;
    slot->waiting = false;
    Request req = parser.release();

    std::string cookies;
    for (auto [it, end] = req.equal_range(http::field::cookie); it != end; ++it) {
      if (!cookies.empty()) cookies += "; ";
      cookies += sv(it->value());
    }
    const bool upgrade = websocket::is_upgrade(req);
    const auto origin = req.find(http::field::origin);
    GuardRequest g{sv(req.method_string()),
                   sv(req.target()),
                   sv(req[http::field::host]),
                   origin != req.end(),
                   origin != req.end() ? sv(origin->value()) : "",
                   cookies,
                   upgrade};
    const auto verdict = guard->check(g);
    const auto path = sv(req.target()).substr(0, sv(req.target()).find('?'));
    if (upgrade && verdict == GuardVerdict::Allow && path == "/bridge") {
      stream.expires_never();
      place.release();
      co_await bridge(std::move(stream), std::move(req));
      co_return;
    }
    Response res = respond(req, verdict, upgrade);
    const bool keep = res.keep_alive();
    stream.expires_after(kResponseDeadline);
    auto [wec, wn] = co_await http::async_write(stream, res, kUse);
    if (wec || !keep) break;
  }
  beast::error_code ignored;
  if (stream.socket().is_open()) stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
}

asio::awaitable<void> BrowserServer::Impl::bridge(beast::tcp_stream stream, Request req) {
  auto b = std::make_shared<Bridge>(std::move(stream));
  b->ws.set_option(websocket::stream_base::timeout{30s, 300s, true});
  b->ws.read_message_max(kMaxCallBytes);
  // Every message leaves as one frame, whatever its size.
  b->ws.auto_fragment(false);
  b->ws.text(true);
  auto [aec] = co_await b->ws.async_accept(req, kUse);
  if (aec) co_return;
  bridges.push_back(b);
  beast::flat_buffer buffer;
  for (;;) {
    auto [ec, n] = co_await b->ws.async_read(buffer, kUse);
    if (ec) {
      if (ec == websocket::error::message_too_big)
        std::fprintf(stderr, "browser bridge: a call larger than %zu MiB closed the connection\n", kMaxCallBytes >> 20);
      break;
    }
    handle_frame(b, buffer);  // takes the buffer itself when it queues the call
    buffer.consume(buffer.size());
    if (buffer.capacity() > kKeptReadBuffer) buffer.shrink_to_fit();
  }
  b->closed = true;
  std::erase_if(bridges, [&](const std::weak_ptr<Bridge>& w) {
    auto s = w.lock();
    return !s || s == b;
  });
}

// The call's own failure, or, when memory ran out while reading it, ours.
static Result<PageCall> read_call(std::string_view frame, std::string& id) {
  try {
    return parse_page_call(frame, &id);
  } catch (const std::bad_alloc&) {
    return err(kOutOfMemoryText);
  }
}

static std::string_view text_of(const beast::flat_buffer& b) {
  const auto data = b.cdata();
  return {static_cast<const char*>(data.data()), data.size()};
}

void BrowserServer::Impl::handle_frame(const std::shared_ptr<Bridge>& b, beast::flat_buffer& frame) {
  if (frame.size() <= kParseAsideBytes && b->calls.empty() && !b->parsing_aside) {
    std::string id;
    auto call = read_call(text_of(frame), id);
    dispatch(b, std::move(call), std::move(id), frame.size());
    return;
  }
  // Moved, not copied: the loop reads the next call into a new buffer.
  b->calls.push_back(std::move(frame));
  frame = beast::flat_buffer();
  next_call(b);
}

// Hands the queued calls of one socket on in order; a large one is parsed on a worker and
// the rest wait behind it, while other sockets are served.
void BrowserServer::Impl::next_call(const std::shared_ptr<Bridge>& b) {
  while (!b->parsing_aside && !b->calls.empty()) {
    beast::flat_buffer frame = std::move(b->calls.front());
    b->calls.pop_front();
    if (frame.size() <= kParseAsideBytes) {
      std::string id;
      auto call = read_call(text_of(frame), id);
      dispatch(b, std::move(call), std::move(id), frame.size());
      continue;
    }
    b->parsing_aside = true;
    std::weak_ptr<asio::io_context> io_ref = io;
    asio::post(parsers, [this, io_ref, b, frame = std::move(frame)]() mutable {
      auto ioc = io_ref.lock();
      if (!ioc) return;
      std::string id;
      auto call = read_call(text_of(frame), id);
      const std::size_t bytes = frame.size();
      frame = beast::flat_buffer();
      // The bridge goes back with the result: it is only ever released on the loop.
      asio::post(*ioc, [this, b = std::move(b), call = std::move(call), id = std::move(id), bytes]() mutable {
        b->parsing_aside = false;
        dispatch(b, std::move(call), std::move(id), bytes);
        next_call(b);
      });
    });
  }
}

void BrowserServer::Impl::dispatch(const std::shared_ptr<Bridge>& b, Result<PageCall> call, std::string id,
                                   std::size_t frame_bytes) {
  if (!call) {
    if (id.empty()) std::fprintf(stderr, "browser bridge: frame dropped: %s\n", call.error().c_str());
    else b->send(answer_to(id, {false, call.error()}, frame_bytes));
    return;
  }
  if (b->closed) return;
  std::weak_ptr<asio::io_context> io_ref = io;
  std::weak_ptr<Bridge> to = b;
  core.invoke_parsed(std::move(call->cmd), std::move(call->args),
                     [io_ref, to, id = std::move(call->id_json), bytes = frame_bytes](Answer a) {
                       auto ioc = io_ref.lock();
                       if (!ioc) return;
                       asio::post(*ioc, [to, m = answer_to(id, std::move(a), bytes)]() mutable {
                         if (auto s = to.lock()) s->send(std::move(m));
                       });
                     });
}

void BrowserServer::Impl::broadcast(const std::string& message) {
  for (const auto& w : bridges)
    if (auto s = w.lock()) s->send(whole(message));
}

BrowserServer::BrowserServer(const AppContext& context, CommandCore& core, EventBus& events, std::uint16_t port)
    : impl_(std::make_unique<Impl>(context, core, events)) {
  beast::error_code ec;
  const tcp::endpoint at(asio::ip::make_address_v4("127.0.0.1"), port);
  auto& a = impl_->acceptor;
  a.open(at.protocol(), ec);
  if (!ec) a.set_option(tcp::acceptor::reuse_address(true), ec);
  if (!ec) a.bind(at, ec);
  if (!ec) a.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) throw std::runtime_error("cannot listen on 127.0.0.1:" + std::to_string(port) + ": " + ec.message());
  impl_->guard = std::make_unique<BrowserGuard>(a.local_endpoint().port());
  std::weak_ptr<asio::io_context> io_ref = impl_->io;
  Impl* d = impl_.get();
  impl_->subscription = events.subscribe([io_ref, d](const std::string& name, const std::string& p) {
    auto ioc = io_ref.lock();
    if (!ioc) return;
    asio::post(*ioc, [d, m = event_message(name, p)] { d->broadcast(m); });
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
