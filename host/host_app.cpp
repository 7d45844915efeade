#include "host/host_app.hpp"

#include <pthread.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>

#include "host/browser_server.hpp"
#include "host/command_router.hpp"
#include "host/data_dir.hpp"
#include "host/memory_release.hpp"
#include "host/processor_painting.hpp"
#include "host/shell_options.hpp"
#include "host/test_event_plugin.hpp"
#include "host/window_shell.hpp"
#include "host/write_file_atomically.hpp"

namespace quorvel::host {
namespace {

// Test only (QUORVEL_SMOKE_TEST=1): after the page loads, one round trip through the
// page's bridge (get_config, else get_provider_health) and, with test events on, one
// event back and a 10 MiB argument echoed whole; the result is printed as
// "smoke: {json}". A red square is then drawn at the top left for the snapshot.
constexpr const char* kSmokeScript = R"js(
for (let i = 0; !window.__quorvelBridge && i < 200; i++) await new Promise((r) => setTimeout(r, 50));
const bridge = window.__quorvelBridge;
if (!bridge || typeof bridge.invoke !== 'function') return {error: 'no window.__quorvelBridge'};
const call = async (cmd, args) => {
  try { return {cmd, ok: true, value: await bridge.invoke(cmd, args)}; }
  catch (e) { return {cmd, ok: false, error: String((e && e.message) || e)}; }
};
let result = await call('get_config', {});
if (!result.ok) result = await call('get_provider_health', {});
let event = null;
if (withEvents) {
  event = await new Promise((resolve) => {
    const previous = window.__quorvelDispatch;
    const guard = setTimeout(() => resolve('no event within 10 s'), 10000);
    window.__quorvelDispatch = (m) => {
      if (m && m.event === 'smoke-test') {
        clearTimeout(guard);
        window.__quorvelDispatch = previous;
        resolve(m);
      } else if (previous) previous(m);
    };
    call('plugin:test|emit', {event: 'smoke-test', payload: {n: 1}});
  });
}
// With QUORVEL_SMOKE_PINE=1: the Pine worker's policy as the window serves it, and two
// runs in the worker (an RSI, then a script trying the network from inside the engine).
let pine = null;
if (withPine) {
  const header = await fetch('/assets/pine.worker.js').then((r) => r.headers.get('content-security-policy'), (e) => 'error: ' + e);
  const runner = window.__quorvelStore && window.__quorvelStore.deps.pine.runner;
  const candles = Array.from({length: 60}, (_, i) => {
    const t = 1700006400 + i * 86400, c = 100 + Math.sin(i / 4) * 5;
    return {time: t, date_ms: t * 1000, open: c, high: c + 1, low: c - 1, close: c, volume: 1, turnover: 1};
  });
  const job = (code) => runner.runPineScript({code, candles, symbol: '600519.SH', timeframe: '1d', adjust: 'forward', inputs: {}, cutoffIndex: null})
    .then((r) => ({ok: true, last: r.plots.map((p) => p.data[p.data.length - 1].value)}), (e) => ({ok: false, error: String(e)}));
  const rsi = await job('//@version=5\nindicator("RSI")\nplot(ta.rsi(close, 14))\n');
  const probe = await job('//@version=5\nindicator("net")\nplot(str.constructor.constructor("var n = 0; try { fetch(\'http://127.0.0.1:9/\'); n += 1 } catch (e) {} try { new XMLHttpRequest(); n += 1 } catch (e) {} try { new Worker(\'/x.js\'); n += 1 } catch (e) {} return n")())\n');
  // A data: module is refused by the worker's own policy (script-src 'self'); the next run
  // reads whether it ran (-1) and how many violations the worker heard of.
  await job('//@version=5\nindicator("csp")\nplot(str.constructor.constructor("if (!self.__csp) { self.__csp = []; self.addEventListener(\'securitypolicyviolation\', function (e) { self.__csp.push(e.effectiveDirective || e.violatedDirective) }) } import(\'data:text/javascript,self.__ran=1\').catch(function () {}); return 0")())\n');
  await new Promise((r) => setTimeout(r, 300));
  const csp = await job('//@version=5\nindicator("csp")\nplot(str.constructor.constructor("return self.__ran ? -1 : (self.__csp || []).length")())\n');
  pine = {header, rsi, probe, csp};
}
let large = null;
if (withEvents) {
  const text = '\u884c'.repeat(1 << 20) + 'x'.repeat(7 << 20);  // 10 MiB as UTF-8
  const echoed = await call('plugin:test|echo', {text, list: [1, 2.5, null, true]});
  large = {ok: echoed.ok, bytes: new TextEncoder().encode(text).length,
           whole: echoed.ok && echoed.value.text === text && JSON.stringify(echoed.value.list) === '[1,2.5,null,true]'};
}
// A marker the snapshot must show: the view really paints.
const mark = document.createElement('div');
mark.style.cssText = 'position:fixed;left:0;top:0;width:48px;height:48px;background:#f23645;z-index:2147483647';
document.body.appendChild(mark);
await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
return JSON.stringify({title: document.title, result, event, pine, large});
)js";

bool env_is(const char* key, std::string_view value) {
  const char* v = std::getenv(key);
  return v && value == v;
}

// Browser mode keeps its port from one start to the next where it can: the page's local
// storage belongs to its origin, and so to the port.
std::unique_ptr<BrowserServer> listen_for_page(const AppContext& context, CommandCore& core, EventBus& events,
                                               std::uint16_t port, const std::filesystem::path& data_dir) {
  const auto remembered = data_dir / "browser_port";
  std::unique_ptr<BrowserServer> server;
  if (port == 0) {
    std::ifstream in(remembered);
    unsigned last = 0;
    if (in >> last && last >= 1024 && last <= 65535) {
      try {
        server = std::make_unique<BrowserServer>(context, core, events, static_cast<std::uint16_t>(last));
      } catch (const std::runtime_error&) {
        // Taken by now: any free port.
      }
    }
  }
  if (!server) server = std::make_unique<BrowserServer>(context, core, events, port);
  if (auto r = write_file_atomically(remembered, std::to_string(server->port()) + "\n"); !r)
    std::fprintf(stderr, "browser mode: the port is not kept for the next start: %s\n", r.error().c_str());
  return server;
}

int run_browser(BrowserServer& server, ProcessControl& process) {
  process.set_quit([&server] { server.stop(); });
  const std::string line = "Open " + server.url() + "\n";
  std::fputs(line.c_str(), stdout);
  std::fflush(stdout);
  if (const char* f = std::getenv("QUORVEL_URL_FILE"); f && *f)
    if (auto r = write_file_atomically(f, line); !r)
      std::fprintf(stderr, "cannot write QUORVEL_URL_FILE: %s\n", r.error().c_str());
  server.run();
  process.set_quit({});
  return 0;
}

void install_smoke_test(WindowShell& shell, const AppContext& context, int& code) {
  auto started = std::make_shared<bool>(false);
  shell.on_page_loaded([&shell, &context, &code, started] {
    if (*started) return;
    *started = true;
    const std::string body = std::string("const withEvents = ") + (context.test_events ? "true" : "false") +
                             ";\nconst withPine = " + (env_is("QUORVEL_SMOKE_PINE", "1") ? "true" : "false") + ";\n" +
                             kSmokeScript;
    shell.evaluate(body, [&shell, &code](Result<std::string> r) {
      if (!r) {
        std::fprintf(stderr, "smoke: the page script failed: %s\n", r.error().c_str());
        code = 1;
        return shell.quit();
      }
      std::printf("smoke: %s\n", r->c_str());
      const char* png = std::getenv("QUORVEL_SMOKE_SNAPSHOT");
      if (!png || !*png) return shell.quit();
      shell.save_snapshot(png, [&shell, &code](Result<void> s) {
        if (!s) {
          std::fprintf(stderr, "smoke: snapshot failed: %s\n", s.error().c_str());
          code = 1;
        }
        shell.quit();
      });
    });
  });
}

[[noreturn]] void restart(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::fflush(stdout);
  std::fflush(stderr);
  std::vector<char*> env = environment_for_children(environ);
  ::execve("/proc/self/exe", argv.data(), env.data());
  std::fprintf(stderr, "failed to restart: %s\n", std::strerror(errno));
  std::_Exit(1);
}

}  // namespace

Result<void> run_on_thread_with_stack(std::size_t stack_bytes, const std::function<void()>& f) {
  pthread_attr_t attr;
  if (int rc = pthread_attr_init(&attr); rc != 0) return err(std::strerror(rc));
  int rc = pthread_attr_setstacksize(&attr, stack_bytes);
  pthread_t thread{};
  if (rc == 0)
    rc = pthread_create(
        &thread, &attr,
        [](void* p) -> void* {
          (*static_cast<const std::function<void()>*>(p))();
          return nullptr;
        },
        const_cast<std::function<void()>*>(&f));
  pthread_attr_destroy(&attr);
  if (rc != 0) return err(std::strerror(rc));
  pthread_join(thread, nullptr);
  return {};
}

HostBuilder& HostBuilder::plugin(PluginFactory factory) {
  plugins_.push_back(std::move(factory));
  return *this;
}

HostBuilder& HostBuilder::setup(SetupHook hook) {
  setup_ = std::move(hook);
  return *this;
}

HostBuilder& HostBuilder::window(WindowHook hook) {
  window_ = std::move(hook);
  return *this;
}

int HostBuilder::run(int argc, char** argv, std::span<const EmbeddedAsset> assets) {
  set_process_memory_policy();
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const std::vector<std::string> args(argv, argv + argc);
  auto options = parse_shell_options(argc, argv);
  if (!options) {
    std::fprintf(stderr, "%s\n%s\n", options.error().c_str(), kUsage);
    return 2;
  }
  if (options->help) {
    std::fputs(kHelp, stdout);
    return 0;
  }
  if (!options->browser) paint_on_processor_without_gpu();  // while this is the only thread

  std::optional<AppContext> context;
  std::string failure;
  auto thread = run_on_thread_with_stack(kContextStackBytes, [&] {
    try {
      context.emplace(build_app_context(assets));
    } catch (const std::exception& e) {
      failure = e.what();
    }
  });
  if (!thread) {
    std::fprintf(stderr, "unable to create thread with 8MiB stack: %s\n", thread.error().c_str());
    return 1;
  }
  if (!context) {
    std::fprintf(stderr, "failed to create the generated application context: %s\n", failure.c_str());
    return 101;
  }

  EventBus page_events;
  ProcessControl process;
  CommandRouter router(*context);
  PluginServices services{*context, page_events, process};
  for (auto& make : plugins_)
    if (auto plugin = make(services)) router.add_plugin(std::move(plugin));
  if (context->test_events) router.add_plugin(std::make_unique<TestEventPlugin>(page_events));

  auto data_dir = resolve_app_data_dir(context->identifier);
  if (!data_dir) {
    std::fprintf(stderr, "failed to resolve app_data_dir: %s\n", data_dir.error().c_str());
    return 1;
  }

  // The application: the display or the listening socket, before the start-up hook.
  std::unique_ptr<BrowserServer> server;
  try {
    if (options->browser) {
      server = listen_for_page(*context, router, page_events, options->port, *data_dir);
    } else if (auto ok = init_window_toolkit(argc, argv); !ok) {
      throw std::runtime_error(ok.error() + " (use --browser to run without one)");
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "failed to run the application: %s\n", e.what());
    return 1;
  }

  // The window's web process starts and loads the page while the back end is built: no
  // page call is served before the loop turns, and by then the back end is in place.
  std::optional<WindowShell> shell;
  if (!server) {
    shell.emplace(*context, router, page_events, *data_dir / "webview");
    if (window_) window_(*shell);
    shell->load();
  }
  Backend backend = setup_ ? setup_(*data_dir) : Backend{};
  router.set_core(backend.core);
  const int forward = backend.events
                          ? backend.events->subscribe(
                                [&page_events](const std::string& n, const std::string& p) { page_events.emit(n, p); })
                          : 0;

  int code = 0;
  if (server) {
    code = run_browser(*server, process);
    server.reset();
  } else {
    process.set_quit([&shell] { shell->quit(); });
    if (env_is("QUORVEL_SMOKE_TEST", "1")) install_smoke_test(*shell, *context, code);
    shell->run();
    process.set_quit({});
    shell.reset();
  }
  if (backend.events) backend.events->unsubscribe(forward);
  if (process.outcome() == ProcessControl::Outcome::Restart) restart(args);
  if (process.outcome() == ProcessControl::Outcome::Exit) code = process.exit_code();
  return code;
}

}  // namespace quorvel::host
