// Cold start of the window to the first painted chart (not a test; needs a display, e.g.
// xvfb-run). The real page, embedded as in the program, talks to a stand-in back end that
// answers the start-up commands at once and "get_candles" with 520 daily bars; with --app
// it runs the program's own start-up (the real back end, in a fresh data directory under
// XDG_DATA_HOME) instead. Prints the milliseconds from the process start to the end of
// the frame that painted the chart, then where the time went on the way, until the rest of
// the shell has painted too (with the CPU time each process had used by then).
//   host_window_first_chart [--app]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

#include <nlohmann/json.hpp>

#include "host/app_context.hpp"
#include "host/embedded_assets.hpp"
#include "host/host_app.hpp"
#include "host/window_shell.hpp"
#include "startup/application.hpp"

namespace {

using namespace quorvel::host;
using Clock = std::chrono::steady_clock;

// Builds the whole get_candles answer as text, with 520 weekday bars in ascending time. The three
// echoed fields are cut out of `args` by plain search, so each has to stand there as "key":"value"
// with no blank after the colon; a field not found that way is echoed as an empty string.
std::string candles_answer(const std::string& args) {
  auto field = [&](const char* key) {
    const auto at = args.find(std::string("\"") + key + "\":\"");
    if (at == std::string::npos) return std::string();
    // The 4 covers the key's two quotes, the colon and the value's opening quote: for "adjust" (6
    // characters) the value starts 10 characters after `at`.
    const auto from = at + std::char_traits<char>::length(key) + 4;
    return args.substr(from, args.find('"', from) - from);
  };
  std::string s = "{\"thscode\":\"" + field("thscode") + "\",\"timeframe\":\"" + field("timeframe") +
                  "\",\"adjust\":\"" + field("adjust") +
                  "\",\"source\":\"demo\",\"live_merged\":false,\"note\":null,\"candles\":[";
  long t = 1719504000 - 8 * 3600;  // 2024-06-28, China midnight
  std::vector<long> times;
  // Walks back one day at a time and inserts at the front, which leaves the times ascending. The
  // loop counts kept bars, not days, so 520 bars span 104 weeks.
  for (long d = t; times.size() < 520; d -= 86400) {
    // Day 0 of the epoch was a Thursday, hence the + 4: (0 + 4) % 7 = 4. The 8 hours move the
    // instant to China's calendar day first.
    const long wd = ((d + 8 * 3600) / 86400 + 4) % 7;  // 0 = Sunday
    if (wd != 0 && wd != 6) times.insert(times.begin(), d);
  }
  char buf[256];
  for (std::size_t i = 0; i < times.size(); ++i) {
    // Rounded before the other prices are derived, so the printed open, high and low keep exact
    // distances from the printed close: bar 0 has close 100.00, open 99.50, high 101.00 and low
    // 98.50. The closes stay between 92 and 108.
    const double close = std::round((100 + 8 * std::sin(i / 11.0)) * 100) / 100;
    std::snprintf(buf, sizeof buf,
                  "%s{\"time\":%ld,\"date_ms\":%ld,\"open\":%.2f,\"high\":%.2f,\"low\":%.2f,"
                  "\"close\":%.2f,\"volume\":1000000,\"turnover\":0}",
                  i ? "," : "", times[i], times[i] * 1000, close - 0.5, close + 1, close - 1.5, close);
    s += buf;
  }
  return s + "]}";
}

// Wall-clock milliseconds (the page's time origin is on the same clock).
double epoch_ms() {
  return std::chrono::duration<double, std::milli>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// The process's start on the wall clock, from its start time in /proc (10 ms steps).
double process_start_epoch_ms() {
  std::FILE* f = std::fopen("/proc/self/stat", "r");
  // Without a readable start time, here and below, the current time stands in, so the figures then
  // count from this call.
  if (!f) return epoch_ms();
  char buf[1024] = {};
  const std::size_t n = std::fread(buf, 1, sizeof buf - 1, f);
  std::fclose(f);
  const char* p = std::strrchr(buf, ')');  // the name may hold blanks
  unsigned long long ticks = 0;
  // From the ')' that ends field 2, each of the 20 steps moves to the blank ahead of the next
  // field, leaving p just before field 22, the start time in clock ticks since boot. A missing
  // blank makes p null and ends the loop.
  for (int field = 2; p && field < 22; ++field) p = std::strchr(p + 1, ' ');
  if (!p || n == 0 || std::sscanf(p + 1, "%llu", &ticks) != 1) return epoch_ms();
  // The start time counts from boot with suspended time included, so the uptime is taken from the
  // clock that includes it too.
  timespec boot{};
  ::clock_gettime(CLOCK_BOOTTIME, &boot);
  const double up_ms = boot.tv_sec * 1e3 + boot.tv_nsec / 1e6;
  // Now minus the process's age. With 100 ticks a second, a start at tick 5000 is 50,000 ms after
  // boot; at an uptime of 50,300 ms the process is 300 ms old.
  return epoch_ms() - (up_ms - 1e3 * static_cast<double>(ticks) / static_cast<double>(::sysconf(_SC_CLK_TCK)));
}

// CPU milliseconds (user + system) of this process and of each child, by name, all threads
// and the main thread: under load, wall time waits for a processor and CPU time does not.
struct ProcessCpu {
  std::string name;
  // Either is -1 when its stat file could not be read, as when the process or thread ended
  // meanwhile.
  double all_ms, main_ms;
};
// Lists this process first, under the name "host", then its direct children as found in /proc.
// Processes started by those children are left out.
std::vector<ProcessCpu> cpu_by_process() {
  // Returns the CPU time from one stat file, or -1 if it is unreadable or malformed. `name` and
  // `parent` may be null when the caller does not need them; both /proc/PID/stat and a thread's
  // own stat share this layout.
  auto read = [](const std::string& stat_path, std::string* name, long* parent) -> double {
    std::FILE* f = std::fopen(stat_path.c_str(), "r");
    if (!f) return -1;
    char buf[1024] = {};
    const std::size_t n = std::fread(buf, 1, sizeof buf - 1, f);
    std::fclose(f);
    // The name sits in parentheses and may itself hold blanks or parentheses, so it runs from the
    // first '(' to the last ')'.
    const char* open = std::strchr(buf, '(');
    const char* close = std::strrchr(buf, ')');
    if (!open || !close || n == 0) return -1;
    if (name) name->assign(open + 1, close);
    char state = 0;
    long ppid = 0;
    unsigned long long utime = 0, stime = 0;
    // Skipping ") " lands on field 3, the state. The nine starred fields are read but not stored
    // or counted, so a full match of state, parent, user and system time gives 4.
    if (std::sscanf(close + 2, "%c %ld %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &state, &ppid, &utime, &stime) !=
        4)
      return -1;
    if (parent) *parent = ppid;
    // Ticks to milliseconds: 25 ticks at 100 a second are 250 ms.
    return 1e3 * static_cast<double>(utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
  };
  std::vector<ProcessCpu> out;
  const long self = ::getpid();
  const auto self_dir = "/proc/" + std::to_string(self);
  // On Linux the main thread's id equals the process id, so task/PID/stat holds the main thread
  // alone.
  out.push_back({"host", read(self_dir + "/stat", nullptr, nullptr),
                 read(self_dir + "/task/" + std::to_string(self) + "/stat", nullptr, nullptr)});
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const auto pid = entry.path().filename().string();
    // Only the all-digit names in /proc are processes.
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    std::string name;
    long parent = 0;
    const double ms = read(entry.path().string() + "/stat", &name, &parent);
    // A process that ended after the listing reads as -1 and is dropped; this process is not
    // repeated, as it is not its own parent.
    if (ms >= 0 && parent == self)
      out.push_back({name, ms, read(entry.path().string() + "/task/" + pid + "/stat", nullptr, nullptr)});
  }
  return out;
}

// Set once at the top of main. since_start() is meaningless before that, as it would count from
// 1970.
double g_start_epoch = 0;
double since_start() { return epoch_ms() - g_start_epoch; }

// When each command was first asked for.
std::vector<std::pair<std::string, double>> g_first_calls;
// Guards g_first_calls, which note_call fills while the final printout may be reading it.
std::mutex g_calls_mu;
void note_call(const std::string& name) {
  std::lock_guard lock(g_calls_mu);
  // A linear search keeps the first time per name; later calls of the same command change nothing.
  if (std::none_of(g_first_calls.begin(), g_first_calls.end(), [&](const auto& c) { return c.first == name; }))
    g_first_calls.emplace_back(name, since_start());
}

// The real back end's commands, noting when each is first asked for.
class Noting final : public CommandCore {
public:
  // Keeps only a reference: the wrapped core has to outlive each call made through this object.
  explicit Noting(CommandCore& inner) : inner_(inner) {}
  void invoke(std::string name, std::string args, AnswerFn answer) override {
    // Has to come before the forwarding, which moves `name` away.
    note_call(name);
    inner_.invoke(std::move(name), std::move(args), std::move(answer));
  }
  void invoke_parsed(std::string name, nlohmann::json args, AnswerFn answer) override {
    note_call(name);
    inner_.invoke_parsed(std::move(name), std::move(args), std::move(answer));
  }

private:
  CommandCore& inner_;
};

// Answers inside the call itself, without a thread or a store, so the measured time is almost
// wholly the window's and the page's. Commands it has no case for get an empty list.
class StandIn final : public CommandCore {
public:
  void invoke(std::string name, std::string args, AnswerFn answer) override {
    note_call(name);
    if (name == "get_candles") return answer({true, candles_answer(args)});
    if (name == "get_config")
      return answer(
          {true,
           R"({"has_api_key":false,"api_key_preview":"","theme":"light","default_symbol":"300750.SZ","color_scheme":"intl","favorite_tools":[],"alert_webhook_url":"","data_source_policy":"auto"})"});
    if (name == "get_symbol_note" || name == "set_chart_context") return answer({true, "null"});
    answer({true, "[]"});
  }
};

// Runs in the page. It polls every 5 ms, at most 600 times, until the chart has rebuilt once, then
// waits two animation frames: a frame callback runs before its frame is painted, so the second one
// shows that the first is done. The top toolbar is awaited the same way. `marks` keeps the first
// time of each event in milliseconds since the page's time origin, while the other page times are
// epoch milliseconds, or null where the browser has none. If the chart never comes, the script
// still answers, with 0 bars.
constexpr const char* kWaitForChart = R"js(
const t0 = performance.now();
const marks = {script: Math.round(t0)};
const store = window.__quorvelStore;
const seen = (k) => { if (!(k in marks)) marks[k] = Math.round(performance.now()); };
if (store) {
  const check = (s) => { if (s.config) seen('config'); if (s.candles && s.candles.length) seen('candles'); };
  check(store.getState());
  store.subscribe(check);
}
const gaps = [];
let last = performance.now(), frames = true;
const frame = (t) => { if (t - last > 50) gaps.push([Math.round(last), Math.round(t - last)]); last = t; if (frames) requestAnimationFrame(frame); };
requestAnimationFrame(frame);
for (let i = 0; i < 600; i++) {
  const c = window.__quorvelChart;
  if (c) seen('chart');
  if (c && c.rebuilds() > 0) { seen('rebuilt'); break; }
  await new Promise((r) => setTimeout(r, 5));
}
await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
const painted = performance.now();
// The toolbars and panels mount after the chart; when they too are on screen.
for (let i = 0; i < 600 && !document.querySelector('[data-testid="top-toolbar"]'); i++) await new Promise((r) => setTimeout(r, 5));
await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
if (document.querySelector('[data-testid="top-toolbar"]')) seen('whole shell painted');
const c = window.__quorvelChart;
frames = false;
const nav = performance.getEntriesByType('navigation')[0] || {};
const script = performance.getEntriesByType('resource').find((e) => /index-.*\.js$/.test(e.name)) || {};
const at = (t) => (t ? Math.round(performance.timeOrigin + t) : null);
for (const m of performance.getEntriesByType('mark')) if (!(m.name in marks)) marks[m.name] = Math.round(m.startTime);
return JSON.stringify({painted_ms: painted, bars: c ? c.series()[0]?.points ?? 0 : 0,
  origin: Math.round(performance.timeOrigin), response_end: at(nav.responseEnd), script_end: at(script.responseEnd),
  dom_interactive: at(nav.domInteractive), dom_loaded: at(nav.domContentLoadedEventEnd), painted: Math.round(performance.timeOrigin + painted), marks, gaps});
)js";

// Labelled times in milliseconds since the process start, appended as they are reached and sorted
// by watch_first_chart before printing.
std::vector<std::pair<std::string, double>>& steps() {
  static std::vector<std::pair<std::string, double>> all;
  return all;
}

// Prints the figure and the steps once the page has painted its first chart, then quits.
void watch_first_chart(WindowShell& shell, int& code) {
  // Shared with the callback, which outlives this function. The page may load more than once, and
  // only the first load is measured. `code` is captured by reference, so it has to live until the
  // shell's loop has ended.
  auto started = std::make_shared<bool>(false);
  shell.on_page_loaded([&shell, &code, started] {
    if (*started) return;
    *started = true;
    steps().emplace_back("page loaded", since_start());
    shell.evaluate(kWaitForChart, [&shell, &code](quorvel::Result<std::string> r) {
      // `code` keeps the caller's initial 1 here, so a failed script ends the run as a failure.
      if (!r) {
        std::fprintf(stderr, "page script failed: %s\n", r.error().c_str());
        return shell.quit();
      }
      const auto page = nlohmann::json::parse(*r);
      // Puts the page's time origin on the process's scale. If the process started at epoch
      // 1,000,000 and the page's origin is 1,000,180, origin is 180, and a mark at 40 is printed
      // as 220.
      const double origin = page.value("origin", 0.0) - g_start_epoch;
      std::printf("first painted chart %.0f ms after the process start (%s bars)\n",
                  page.value("painted", 0.0) - g_start_epoch, page["bars"].dump().c_str());
      auto& all = steps();
      // These are epoch times, so the process start is subtracted directly; a null one is left
      // out.
      for (const char* k : {"response_end", "dom_interactive", "dom_loaded"})
        if (page[k].is_number()) all.emplace_back(std::string("page ") + k, page[k].get<double>() - g_start_epoch);
      all.emplace_back("page navigation start", origin);
      for (const auto& [k, v] : page["marks"].items()) all.emplace_back("page " + k, origin + v.get<double>());
      {
        std::lock_guard lock(g_calls_mu);
        for (const auto& [name, t] : g_first_calls) all.emplace_back("call " + name, t);
      }
      // Stable, so steps with equal times stay in the order they were added.
      std::stable_sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
      for (const auto& [what, t] : all) std::printf("  %7.0f ms  %s\n", t, what.c_str());
      std::string cpu;
      for (const auto& p : cpu_by_process())
        cpu += "  " + p.name + " " + std::to_string(std::lround(p.main_ms)) + " (" +
               std::to_string(std::lround(p.all_ms)) + ")";
      std::printf("  cpu ms by the whole shell's paint, main thread (all threads):%s\n", cpu.c_str());
      // Frames that came more than 50 ms after the one before, a sign that the page's main thread
      // was busy.
      for (const auto& g : page["gaps"])
        std::printf("  busy frame from %.0f ms for %.0f ms\n", origin + g[0].get<double>(), g[1].get<double>());
      // The single place that reports success, after everything has been printed.
      code = 0;
      shell.quit();
    });
  });
}

int run_stand_in(int argc, char** argv) {
  // Stays 1 unless watch_first_chart gets an answer from the page, so a window closed early counts
  // as a failure.
  int code = 1;
  if (!init_window_toolkit(argc, argv)) {
    std::fprintf(stderr, "no display\n");
    return 1;
  }
  steps().emplace_back("toolkit", since_start());
  const AppContext context = build_app_context(embedded_assets());
  StandIn core;
  EventBus events;
  // mkdtemp writes the final name over the six X's, so this has to be a writable array.
  char dir[] = "/tmp/quorvel-first-chart-XXXXXX";
  if (!::mkdtemp(dir)) return 1;
  {
    // The inner block destroys the shell before its directory is removed below; the context, core
    // and event bus are declared earlier and so outlive it.
    WindowShell shell(context, core, events, dir);
    steps().emplace_back("window built", since_start());
    watch_first_chart(shell, code);
    shell.run();
  }
  std::filesystem::remove_all(dir);
  return code;
}

// The program's start-up, as src/lib/run.cpp builds it (its plugins play no part here).
int run_app(int argc, char** argv) {
  char dir[] = "/tmp/quorvel-first-chart-XXXXXX";
  // The new directory goes into XDG_DATA_HOME before the builder runs, so the real store opens
  // there and not in the user's own data folder.
  if (!::mkdtemp(dir)) return 1;
  ::setenv("XDG_DATA_HOME", dir, 1);
  int code = 1;
  // Declared before the builder, so it outlives the builder and the raw pointer given out in the
  // Backend.
  std::unique_ptr<Noting> noting;
  HostBuilder builder;
  builder.setup([&noting](const std::filesystem::path& data_dir) {
    steps().emplace_back("back end setup starts", since_start());
    std::shared_ptr<quorvel::Application> app = quorvel::setup_app(data_dir);
    noting = std::make_unique<Noting>(*app->dispatcher);
    steps().emplace_back("back end ready", since_start());
    // Commands go through the noting wrapper to the dispatcher; the shared `app` travels along
    // because both the wrapper and the event bus pointer depend on it.
    return Backend{noting.get(), &app->events, app};
  });
  builder.window([&code](WindowShell& shell) {
    steps().emplace_back("window built", since_start());
    watch_first_chart(shell, code);
  });
  const int rc = builder.run(argc, argv, embedded_assets());
  std::filesystem::remove_all(dir);
  // A start-up failure of the builder takes precedence; 0 means that it ran cleanly and the chart
  // was measured.
  return rc != 0 ? rc : code;
}

}  // namespace

int main(int argc, char** argv) {
  // First of all, since every step is measured against it.
  g_start_epoch = process_start_epoch_ms();
  steps().emplace_back("main", since_start());
  if (argc > 1 && std::string_view(argv[1]) == "--app") {
    // Drops --app from the arguments: {bench, --app, x} becomes {bench, x} with a count of 2, the
    // program name still in front.
    argv[1] = argv[0];
    return run_app(argc - 1, argv + 1);
  }
  return run_stand_in(argc, argv);
}
