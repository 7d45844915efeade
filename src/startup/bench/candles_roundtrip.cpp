// get_candles of a cached 8,500-bar daily series as the page sees it, through the window
// bridge (WebKitGTK; needs a display, e.g. xvfb-run) or browser mode (prints its address
// for tests/browser/candles_bench.mjs). The real back end and the real page; every
// outside address should point at a closed port (run with tests/offline.env). Not a test.
//   commands_candles_roundtrip window [calls] | browser | script [calls] | seed DIR [CODE BARS]
// `seed DIR` writes the stored series into DIR's store, for the real binary (8,500 daily
// bars of 600519.SH, or BARS of CODE).
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "host/app_context.hpp"
#include "host/browser_server.hpp"
#include "host/command_router.hpp"
#include "host/embedded_assets.hpp"
#include "host/process_plugin.hpp"
#include "host/window_shell.hpp"
#include "market/china_time.hpp"
#include "startup/application.hpp"

namespace {

using namespace quorvel;

constexpr std::size_t kBars = 8500;

// Stored daily bars ending today, so the series is fresh.
void seed_store(const std::filesystem::path& dir, const std::string& code = "600519.SH", std::size_t count = kBars) {
  auto store = Storage::open(dir / "tamsek.sqlite3");
  if (!store) {
    std::fprintf(stderr, "%s\n", store.error().c_str());
    std::exit(1);
  }
  const std::int64_t today = (unix_now_ms() + 28'800'000) / 86'400'000 * 86'400'000 - 28'800'000;
  CandleList bars;
  for (std::size_t i = 0; i < count; ++i) {
    Candle c;
    c.date_ms = today - static_cast<std::int64_t>(count - 1 - i) * 86'400'000;
    c.time = c.date_ms / 1000;
    c.close = 100 + static_cast<double>(i % 977) * 0.37;
    c.open = c.close - 0.5;
    c.high = c.close + 1.25;
    c.low = c.open - 1.5;
    c.volume = 1'000'000 + static_cast<double>(i * 37 % 5000);
    c.turnover = c.volume * c.close;
    bars.push_back(c);
  }
  (void)(*store)->upsert_candles(code, "forward", "unified", bars);
}

// The page-side loop; the first call fills the series cache from the store.
std::string timing_script(int calls) {
  return "const n = " + std::to_string(calls) + R"js(;
for (let i = 0; !window.__quorvelBridge && i < 200; i++) await new Promise((r) => setTimeout(r, 50));
const bridge = window.__quorvelBridge;
const args = { thscode: '600519.SH', timeframe: '1d', adjust: 'forward', forceRefresh: false };
const first = await bridge.invoke('get_candles', args);
for (let i = 0; i < 5; i++) await bridge.invoke('get_candles', args);
const times = [];
for (let i = 0; i < n; i++) {
  const t0 = performance.now();
  const r = await bridge.invoke('get_candles', args);
  times.push(performance.now() - t0);
  if (r.candles.length !== first.candles.length) throw new Error('series changed');
}
times.sort((a, b) => a - b);
const at = (q) => times[Math.min(times.length - 1, Math.floor(q * times.length))];
return JSON.stringify({ bars: first.candles.length, source: first.source, median_ms: at(0.5), p90_ms: at(0.9), min_ms: times[0] });
)js";
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const std::string mode = argc > 1 ? argv[1] : "";
  const int calls = argc > 2 ? std::atoi(argv[2]) : 100;
  if (mode == "script") {
    std::fputs(timing_script(calls).c_str(), stdout);
    return 0;
  }
  if (mode == "seed" && (argc == 3 || argc == 5)) {
    if (argc == 5) seed_store(argv[2], argv[3], static_cast<std::size_t>(std::strtoul(argv[4], nullptr, 10)));
    else seed_store(argv[2]);
    return 0;
  }
  if (mode != "window" && mode != "browser") {
    std::fprintf(stderr, "usage: %s window [calls] | browser | script [calls] | seed DIR [CODE BARS]\n", argv[0]);
    return 2;
  }
  const auto dir = std::filesystem::temp_directory_path() / ("quorvel-candles-roundtrip-" + std::to_string(getpid()));
  std::filesystem::remove_all(dir);
  seed_store(dir);
  auto app = setup_app(dir);
  const host::AppContext context = host::build_app_context(host::embedded_assets());
  host::ProcessControl process;
  host::CommandRouter router(context);
  router.add_plugin(std::make_unique<host::ProcessPlugin>(process));
  router.set_core(app->dispatcher.get());
  int code = 0;
  if (mode == "browser") {
    host::BrowserServer server(context, router, app->events, 0);
    process.set_quit([&] { server.stop(); });
    std::printf("Open %s\n", server.url().c_str());
    server.run();
  } else {
    if (auto ok = host::init_window_toolkit(argc, argv); !ok) {
      std::fprintf(stderr, "%s\n", ok.error().c_str());
      return 1;
    }
    host::WindowShell shell(context, router, app->events, (dir / "webview").string());
    bool started = false;
    shell.on_page_loaded([&] {
      if (started) return;
      started = true;
      shell.evaluate(timing_script(calls), [&](Result<std::string> r) {
        if (r) std::printf("window: %s\n", r->c_str());
        else std::fprintf(stderr, "window: %s\n", r.error().c_str()), code = 1;
        shell.quit();
      });
    });
    shell.run();
  }
  app.reset();
  std::filesystem::remove_all(dir);
  return code;
}
