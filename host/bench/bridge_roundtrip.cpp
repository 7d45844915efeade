// Bridge round trips as the page sees them: a tiny answer and a 1 MB answer (a list of
// candle-like records), timed in the page with performance.now().
//   host_bridge_roundtrip window [N]   the WebKitGTK window (needs a display, e.g. xvfb-run)
//   host_bridge_roundtrip browser      serves browser mode and prints its address
//   host_bridge_roundtrip script [N]   prints the page-side loop
// tests/browser/bench.mjs opens browser mode in headless Chromium and runs the loop.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/app_context.hpp"
#include "host/browser_server.hpp"
#include "host/command_router.hpp"
#include "host/process_plugin.hpp"
#include "host/window_shell.hpp"

namespace {

using namespace quorvel::host;

std::string candle_list(std::size_t bytes) {
  std::string s = "[";
  for (long i = 0; s.size() < bytes; ++i) {
    if (i) s += ',';
    s += "{\"time\":" + std::to_string(1700000000 + i * 86400) +
         ",\"date_ms\":" + std::to_string((1700000000 + i * 86400) * 1000L) +
         ",\"open\":123.45,\"high\":125.5,\"low\":121.25,\"close\":124.75,\"volume\":1234567.0,"
         "\"turnover\":153086419.25}";
  }
  return s + "]";
}

class BenchCore final : public CommandCore {
public:
  BenchCore() : big_(candle_list(1u << 20)) {}
  void invoke(std::string name, std::string, AnswerFn answer) override {
    if (name == "tiny") return answer({true, "{\"ok\":true}"});
    if (name == "big") return answer({true, big_});
    answer({false, "Command " + name + " not found"});
  }

private:
  std::string big_;
};

// The page-side loop; `calls` is spliced in as a number.
std::string timing_script(int calls) {
  return "const n = " + std::to_string(calls) + R"js(;
for (let i = 0; !window.__quorvelBridge && i < 200; i++) await new Promise((r) => setTimeout(r, 50));
const bridge = window.__quorvelBridge;
const time = async (cmd, count) => {
  for (let i = 0; i < 5; i++) await bridge.invoke(cmd, {});
  const t0 = performance.now();
  for (let i = 0; i < count; i++) await bridge.invoke(cmd, {});
  return (performance.now() - t0) / count;
};
const tiny = await time('tiny', n);
const big = await time('big', Math.max(5, Math.floor(n / 20)));
const rows = (await bridge.invoke('big', {})).length;
return JSON.stringify({tiny_ms: tiny, big_ms: big, big_rows: rows});
)js";
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const std::string mode = argc > 1 ? argv[1] : "";
  const int calls = argc > 2 ? std::atoi(argv[2]) : 500;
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
  if (mode == "browser") {
    BrowserServer server(context, router, events, 0);
    process.set_quit([&] { server.stop(); });
    std::printf("Open %s\n", server.url().c_str());
    server.run();
    return 0;
  }
  if (mode != "window") {
    std::fprintf(stderr, "usage: %s window [calls] | browser | script [calls]\n", argv[0]);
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
