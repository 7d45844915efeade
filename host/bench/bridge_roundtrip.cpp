// Bridge round trips against answer size (1 kB to 10 MB of candle-like records), as the
// page sees them (timed in the page with performance.now()) and as a raw client does.
//   host_bridge_roundtrip window [N]   the WebKitGTK window (needs a display, e.g. xvfb-run)
//   host_bridge_roundtrip browser      serves browser mode and prints its address
//   host_bridge_roundtrip raw [N]      browser mode and a WebSocket client in one process
//   host_bridge_roundtrip script [N]   prints the page-side loop
//   host_bridge_roundtrip beside [N]   browser mode and two raw clients: small calls on one
//                                      socket while a 60 MB call is read and parsed on the
//                                      other (N runs, 5 by default)
//   host_bridge_roundtrip call URL FILE [N]
//                                      against a running `quorvel --browser` (its printed
//                                      address): sends the call frame in FILE N times and
//                                      prints the answer's size and the median round trip
// tests/browser/bench.mjs opens browser mode in headless Chromium and runs the loop.
// Medians of N calls (500 by default) up to 64 kB, fewer for the large answers; in the
// page, of batches of 20 calls up to 64 kB.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <nlohmann/json.hpp>

#include "host/app_context.hpp"
#include "host/browser_server.hpp"
#include "host/command_router.hpp"
#include "host/process_plugin.hpp"
#include "host/window_shell.hpp"

namespace {

using namespace quorvel::host;
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

constexpr std::size_t kSizes[] = {1u << 10, 4u << 10, 16u << 10, 64u << 10, 1u << 20, 10u << 20};

// A JSON list of candle records of about `bytes` bytes (never more).
std::string candle_list(std::size_t bytes) {
  std::string s = "[";
  for (long i = 0;; ++i) {
    std::string row = (i ? "," : "") + std::string("{\"time\":") + std::to_string(1700000000 + i * 86400) +
                      ",\"date_ms\":" + std::to_string((1700000000 + i * 86400) * 1000L) +
                      ",\"open\":123.45,\"high\":125.5,\"low\":121.25,\"close\":124.75,"
                      "\"volume\":1234567.0,\"turnover\":153086419.25}";
    if (s.size() + row.size() + 1 > bytes) break;
    s += row;
  }
  s.append(bytes - s.size() - 1, ' ');  // exact size: JSON allows the blanks
  return s + "]";
}

int calls_for(std::size_t size, int n) {
  if (size <= (64u << 10)) return n;
  if (size <= (1u << 20)) return std::max(10, n / 20);
  return std::max(5, n / 100);
}

// Answers "bytes_<size>" with a list of that many bytes, "tiny" with a small object.
class BenchCore final : public CommandCore {
public:
  BenchCore() {
    for (auto size : kSizes) answers_["bytes_" + std::to_string(size)] = candle_list(size);
  }
  void invoke(std::string name, std::string, AnswerFn answer) override {
    if (name == "tiny") return answer({true, "{\"ok\":true}"});
    if (auto it = answers_.find(name); it != answers_.end()) return answer({true, it->second});
    answer({false, "Command " + name + " not found"});
  }
  // Like an asynchronous command of the back end: the parsed arguments go with the work,
  // off the loop.
  void invoke_parsed(std::string name, nlohmann::json args, AnswerFn answer) override {
    if (args.size() > 1000 || (args.is_object() && args.contains("values")))
      std::thread([a = std::move(args)]() mutable { a = nullptr; }).detach();
    invoke(std::move(name), {}, std::move(answer));
  }

private:
  std::map<std::string, std::string> answers_;
};

// The page-side loop; `calls` is spliced in as a number.
std::string timing_script(int calls) {
  std::string sizes = "[";
  for (auto s : kSizes) sizes += (sizes.size() > 1 ? "," : "") + std::to_string(s);
  sizes += "]";
  return "const n = " + std::to_string(calls) + ", sizes = " + sizes + R"js(;
for (let i = 0; !window.__quorvelBridge && i < 200; i++) await new Promise((r) => setTimeout(r, 50));
const bridge = window.__quorvelBridge;
const median = (xs) => { const s = [...xs].sort((a, b) => a - b); return s[Math.floor(s.length / 2)]; };
// Calls are timed in batches: the window's clock ticks in whole milliseconds.
const time = async (cmd, count, batch) => {
  for (let i = 0; i < 3; i++) await bridge.invoke(cmd, {});
  const ms = [];
  for (let r = 0; r < Math.max(1, Math.floor(count / batch)); r++) {
    const t0 = performance.now();
    for (let i = 0; i < batch; i++) await bridge.invoke(cmd, {});
    ms.push((performance.now() - t0) / batch);
  }
  return Math.round(median(ms) * 1000) / 1000;
};
const out = {tiny_ms: await time('tiny', n, 20)};
for (const size of sizes) {
  const count = size <= 65536 ? n : size <= 1048576 ? Math.max(10, Math.floor(n / 20)) : Math.max(5, Math.floor(n / 100));
  out[`${size}_ms`] = await time(`bytes_${size}`, count, size <= 65536 ? 20 : 1);
}
// For comparison: the page's own JSON.parse of the same answers.
for (const size of sizes.slice(-2)) {
  const text = JSON.stringify(await bridge.invoke(`bytes_${size}`, {}));
  const ms = [];
  for (let i = 0; i < 5; i++) {
    const t0 = performance.now();
    JSON.parse(text);
    ms.push(performance.now() - t0);
  }
  out[`${size}_json_parse_ms`] = Math.round(median(ms) * 1000) / 1000;
}
out.largest_rows = (await bridge.invoke(`bytes_${sizes[sizes.length - 1]}`, {})).length;
return JSON.stringify(out);
)js";
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// A bridge client of browser mode: redeems the ticket of `url`, then opens /bridge.
struct Client {
  asio::io_context io;
  websocket::stream<beast::tcp_stream> ws{io};
  long next_id = 1;

  std::string cookie;

  // `session`: the cookie of a client that redeemed the ticket already.
  explicit Client(const std::string& url, const std::string& session = {}) {
    // http://127.0.0.1:PORT/?ticket=...
    const auto host_start = url.find("//") + 2;
    const auto path_start = url.find('/', host_start);
    const std::string host = url.substr(host_start, path_start - host_start);
    const std::string port = host.substr(host.find(':') + 1);
    tcp::resolver resolver(io);
    const auto at = resolver.resolve("127.0.0.1", port);
    cookie = session;
    if (cookie.empty()) {
      beast::tcp_stream s(io);
      s.connect(at);
      http::request<http::empty_body> req{http::verb::get, url.substr(path_start), 11};
      req.set(http::field::host, host);
      http::write(s, req);
      beast::flat_buffer buf;
      http::response<http::string_body> res;
      http::read(s, buf, res);
      const std::string set = std::string(res[http::field::set_cookie]);
      cookie = set.substr(0, set.find(';'));
    }
    beast::get_lowest_layer(ws).connect(at);
    ws.read_message_max(256u << 20);
    ws.set_option(websocket::stream_base::decorator([cookie = cookie, host](websocket::request_type& r) {
      r.set(http::field::cookie, cookie);
      r.set(http::field::origin, "http://" + host);
    }));
    ws.handshake(host, "/bridge");
  }

  // One round trip of a frame whose id is set here; the answer's text.
  std::string call(const std::string& frame_without_id) {
    const std::string frame = "{\"id\":" + std::to_string(next_id++) + "," + frame_without_id.substr(1);
    ws.write(asio::buffer(frame));
    beast::flat_buffer buf;
    ws.read(buf);
    return beast::buffers_to_string(buf.data());
  }
};

double time_call(Client& c, const std::string& frame, std::size_t* answer_bytes = nullptr) {
  const auto t0 = std::chrono::steady_clock::now();
  const std::string answer = c.call(frame);
  const auto t1 = std::chrono::steady_clock::now();
  if (answer_bytes) *answer_bytes = answer.size();
  return std::chrono::duration<double, std::milli>(t1 - t0).count();
}

int run_raw(BrowserServer& server, int n) {
  std::thread loop([&] { server.run(); });
  int code = 0;
  try {
    Client c(server.url());
    std::printf("raw:");
    for (auto size : kSizes) {
      const std::string frame = "{\"cmd\":\"bytes_" + std::to_string(size) + "\",\"args\":{}}";
      for (int i = 0; i < 3; ++i) time_call(c, frame);
      std::vector<double> ms;
      for (int i = 0; i < calls_for(size, n); ++i) ms.push_back(time_call(c, frame));
      std::printf(" %zu_ms=%.3f", size, median(ms));
    }
    std::printf("\n");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "raw: %s\n", e.what());
    code = 1;
  }
  server.stop();
  loop.join();
  return code;
}

// Small calls on one socket while a 60 MB call is on another: per run, the round trip of
// the first small call sent once the large frame is written, the slowest one before the
// large answer, and the large call's own round trip.
int run_beside(BrowserServer& server, int runs) {
  std::thread loop([&] { server.run(); });
  int code = 0;
  try {
    Client large(server.url());
    Client small(server.url(), large.cookie);
    std::string frame = "{\"id\":1,\"cmd\":\"bytes_1024\",\"args\":{\"values\":[";
    while (frame.size() < (60u << 20)) frame += "12345.678901,-0.000123456789,98765432.1,";
    frame += "0]}}";
    const std::string tiny = "{\"cmd\":\"bytes_1024\",\"args\":{}}";
    std::vector<double> first, worst, whole;
    for (int r = 0; r < runs; ++r) {
      std::atomic<bool> answered{false};
      const auto t0 = std::chrono::steady_clock::now();
      large.ws.write(asio::buffer(frame));
      std::thread reader([&] {
        beast::flat_buffer buf;
        large.ws.read(buf);
        whole.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        answered = true;
      });
      std::vector<double> during;
      while (!answered) during.push_back(time_call(small, tiny));
      reader.join();
      first.push_back(during.front());
      worst.push_back(*std::max_element(during.begin(), during.end()));
    }
    std::printf(
        "beside: 60 MB call, medians of %d runs: first small call %.3f ms, slowest small call %.3f ms, "
        "the large call %.1f ms\n",
        runs, median(first), median(worst), median(whole));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "beside: %s\n", e.what());
    code = 1;
  }
  server.stop();
  loop.join();
  return code;
}

int run_call(const std::string& url, const std::string& file, int n) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  std::string frame = s.str();
  while (!frame.empty() && (frame.back() == '\n' || frame.back() == ' ')) frame.pop_back();
  if (frame.size() < 2 || frame.front() != '{') {
    std::fprintf(stderr, "%s does not hold a call frame\n", file.c_str());
    return 2;
  }
  try {
    Client c(url);
    std::vector<double> ms;
    std::size_t bytes = 0;
    for (int i = 0; i < n; ++i) ms.push_back(time_call(c, frame, &bytes));
    std::printf("call: frame %zu bytes, answer %zu bytes, median %.3f ms of %d\n", frame.size(), bytes, median(ms), n);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "call: %s\n", e.what());
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "call") {
    if (argc < 4) {
      std::fprintf(stderr, "usage: %s call URL FILE [times]\n", argv[0]);
      return 2;
    }
    return run_call(argv[2], argv[3], argc > 4 ? std::max(1, std::atoi(argv[4])) : 1);
  }
  const int calls = argc > 2 ? std::max(1, std::atoi(argv[2])) : 500;
  const AppContext context = build_app_context(embedded_assets());
  BenchCore core;
  EventBus events;
  ProcessControl process;
  CommandRouter router(context);
  router.add_plugin(std::make_unique<ProcessPlugin>(process));
  router.set_core(&core);

  if (mode == "script") {
    std::fputs(timing_script(calls).c_str(), stdout);
    return 0;
  }
  if (mode == "browser" || mode == "raw" || mode == "beside") {
    BrowserServer server(context, router, events, 0);
    if (mode == "raw") return run_raw(server, calls);
    if (mode == "beside") return run_beside(server, argc > 2 ? calls : 5);
    process.set_quit([&] { server.stop(); });
    std::printf("Open %s\n", server.url().c_str());
    server.run();
    return 0;
  }
  if (mode != "window") {
    std::fprintf(
        stderr,
        "usage: %s window [calls] | browser | raw [calls] | beside [runs] | script [calls] | call URL FILE [times]\n",
        argv[0]);
    return 2;
  }
  if (auto ok = init_window_toolkit(argc, argv); !ok) {
    std::fprintf(stderr, "%s\n", ok.error().c_str());
    return 1;
  }
  const char* tmp = std::getenv("TMPDIR");
  WindowShell shell(context, router, events, std::string(tmp ? tmp : "/tmp") + "/quorvel-bench-webview");
  int code = 0;
  bool started = false;
  shell.on_page_loaded([&] {
    if (started) return;
    started = true;
    shell.evaluate(timing_script(calls), [&](quorvel::Result<std::string> r) {
      if (r) std::printf("window: %s\n", r->c_str());
      else std::fprintf(stderr, "window: %s\n", r.error().c_str()), code = 1;
      shell.quit();
    });
  });
  shell.run();
  return code;
}
