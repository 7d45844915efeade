// Cold start of the window to the first painted chart (not a test; needs a display, e.g.
// xvfb-run). The real page, embedded as in the program, talks to a stand-in back end that
// answers the start-up commands at once and "get_candles" with 520 daily bars (the real
// back end cannot answer it yet). Prints the milliseconds from the start of main() to the
// end of the frame that painted the chart, and the page's own view of them.
//   host_window_first_chart
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "host/app_context.hpp"
#include "host/embedded_assets.hpp"
#include "host/window_shell.hpp"

namespace {

using namespace quorvel::host;
using Clock = std::chrono::steady_clock;

std::string candles_answer(const std::string& args) {
  auto field = [&](const char* key) {
    const auto at = args.find(std::string("\"") + key + "\":\"");
    if (at == std::string::npos) return std::string();
    const auto from = at + std::char_traits<char>::length(key) + 4;
    return args.substr(from, args.find('"', from) - from);
  };
  std::string s = "{\"thscode\":\"" + field("thscode") + "\",\"timeframe\":\"" + field("timeframe") +
                  "\",\"adjust\":\"" + field("adjust") +
                  "\",\"source\":\"demo\",\"live_merged\":false,\"note\":null,\"candles\":[";
  long t = 1719504000 - 8 * 3600;  // 2024-06-28, China midnight
  std::vector<long> times;
  for (long d = t; times.size() < 520; d -= 86400) {
    const long wd = ((d + 8 * 3600) / 86400 + 4) % 7;  // 0 = Sunday
    if (wd != 0 && wd != 6) times.insert(times.begin(), d);
  }
  char buf[256];
  for (std::size_t i = 0; i < times.size(); ++i) {
    const double close = std::round((100 + 8 * std::sin(i / 11.0)) * 100) / 100;
    std::snprintf(buf, sizeof buf,
                  "%s{\"time\":%ld,\"date_ms\":%ld,\"open\":%.2f,\"high\":%.2f,\"low\":%.2f,"
                  "\"close\":%.2f,\"volume\":1000000,\"turnover\":0}",
                  i ? "," : "", times[i], times[i] * 1000, close - 0.5, close + 1, close - 1.5, close);
    s += buf;
  }
  return s + "]}";
}

class StandIn final : public CommandCore {
public:
  void invoke(std::string name, std::string args, AnswerFn answer) override {
    if (name == "get_candles") return answer({true, candles_answer(args)});
    if (name == "get_config")
      return answer({true, R"({"has_api_key":false,"api_key_preview":"","theme":"light","default_symbol":"300750.SZ","color_scheme":"intl","favorite_tools":[],"alert_webhook_url":"","data_source_policy":"auto"})"});
    if (name == "get_symbol_note" || name == "set_chart_context") return answer({true, "null"});
    answer({true, "[]"});
  }
};

constexpr const char* kWaitForChart = R"js(
for (let i = 0; i < 600; i++) {
  const c = window.__quorvelChart;
  if (c && c.rebuilds() > 0) break;
  await new Promise((r) => setTimeout(r, 5));
}
await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
const c = window.__quorvelChart;
return JSON.stringify({painted_ms: performance.now(), bars: c ? c.series()[0]?.points ?? 0 : 0});
)js";

}  // namespace

int main(int argc, char** argv) {
  const auto start = Clock::now();
  if (!init_window_toolkit(argc, argv)) {
    std::fprintf(stderr, "no display\n");
    return 1;
  }
  const AppContext context = build_app_context(embedded_assets());
  StandIn core;
  EventBus events;
  char dir[] = "/tmp/quorvel-first-chart-XXXXXX";
  if (!::mkdtemp(dir)) return 1;
  WindowShell shell(context, core, events, dir);
  int code = 1;
  bool started = false;
  shell.on_page_loaded([&] {
    if (started) return;
    started = true;
    shell.evaluate(kWaitForChart, [&](quorvel::Result<std::string> r) {
      const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
      if (r) {
        std::printf("first painted chart %.0f ms after start (page: %s)\n", ms, r->c_str());
        code = 0;
      } else {
        std::fprintf(stderr, "page script failed: %s\n", r.error().c_str());
      }
      shell.quit();
    });
  });
  shell.run();
  std::filesystem::remove_all(dir);
  return code;
}
