// Window check (run under Xvfb): a download link of the page saves its file in the user's
// download folder under the cleaned name, next to an existing one instead of over it, and
// never where the page's name points. Exit 77 (skipped) without a display.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <glib.h>

#include "host/app_context.hpp"
#include "host/embedded_assets.hpp"
#include "host/tests/fake_core.hpp"
#include "host/window_shell.hpp"

namespace fs = std::filesystem;
using namespace quorvel::host;

namespace {

constexpr const char* kClicks = R"js(
const save = (name, text) => {
  const a = document.createElement('a');
  a.href = URL.createObjectURL(new Blob([text], {type: 'image/png'}));
  a.download = name;
  document.body.appendChild(a);
  a.click();
  a.remove();
};
save('../../escape\u0001name.png', 'first');
await new Promise((r) => setTimeout(r, 300));
save('../../escape\u0001name.png', 'second');
return 'clicked';
)js";

std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

int failures = 0;
void check(bool ok, const std::string& what) {
  if (!ok) {
    std::fprintf(stderr, "FAILED: %s\n", what.c_str());
    ++failures;
  }
}

}  // namespace

int main(int argc, char** argv) {
  char tmpl[] = "/tmp/quorvel-window-dl-XXXXXX";
  if (!::mkdtemp(tmpl)) return 1;
  const fs::path home = tmpl;
  fs::create_directories(home / "config");
  ::setenv("HOME", home.c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
  if (!init_window_toolkit(argc, argv)) {
    std::puts("skipped: no display");
    fs::remove_all(home);
    return 77;
  }

  const AppContext context = build_app_context(embedded_assets());
  testing::FakeCore core;
  EventBus events;
  WindowShell shell(context, core, events, home / "webview");
  const fs::path downloads = home / "Downloads";
  bool clicked = false;
  shell.on_page_loaded([&] {
    if (clicked) return;
    clicked = true;
    shell.evaluate(kClicks, [&](auto r) {
      check(static_cast<bool>(r), "the page script ran");
      if (!r) shell.quit();
    });
  });
  struct Poll {
    WindowShell* shell;
    fs::path dir;
    int ticks = 0;
  } poll{&shell, downloads};
  g_timeout_add(
      100,
      [](gpointer p) -> gboolean {
        auto* s = static_cast<Poll*>(p);
        std::error_code ec;
        const bool both = fs::exists(s->dir / "escape_name.png", ec) && fs::exists(s->dir / "escape_name (1).png", ec);
        if (both || ++s->ticks > 300) {
          s->shell->quit();
          return G_SOURCE_REMOVE;
        }
        return G_SOURCE_CONTINUE;
      },
      &poll);
  shell.run();

  check(read(downloads / "escape_name.png") == "first", "the first file under the cleaned name");
  check(read(downloads / "escape_name (1).png") == "second", "the second file beside it");
  std::error_code ec;
  int outside = 0;
  for (const auto& e : fs::recursive_directory_iterator(home, ec))
    if (e.path().filename().string().find("escape") != std::string::npos && e.path().parent_path() != downloads)
      ++outside;
  check(outside == 0, "nothing written outside the download folder");
  fs::remove_all(home, ec);
  if (failures == 0) std::puts("window downloads: ok");
  return failures == 0 ? 0 : 1;
}
