#pragma once
// The desktop shell: one WebKitGTK window showing the embedded page from app://localhost/,
// with the "quorvel" message handler as the page's bridge. Everything here runs on the
// GTK thread; answers and events from other threads come back to it.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "host/app_context.hpp"
#include "host/command_core.hpp"
#include "util/result.hpp"

namespace quorvel::host {

// gtk_init_check: fails when no display can be opened.
Result<void> init_window_toolkit(int& argc, char**& argv);

class WindowShell {
public:
  // web_data_dir holds the page's local storage and caches.
  WindowShell(const AppContext& context, CommandCore& core, EventBus& events,
              const std::filesystem::path& web_data_dir);
  ~WindowShell();
  WindowShell(const WindowShell&) = delete;
  WindowShell& operator=(const WindowShell&) = delete;

  // Called on the GTK thread each time a page finished loading.
  void on_page_loaded(std::function<void()> f);
  // Runs `body` as the body of an async function in the page; `done` gets its result
  // (a string as it is, anything else as JSON) or the error text.
  void evaluate(const std::string& body, std::function<void(Result<std::string>)> done);
  // Writes the visible part of the page as PNG.
  void save_snapshot(const std::filesystem::path& png, std::function<void(Result<void>)> done);

  // Starts the page's web process and its load; the page is served once run() turns the
  // loop. Start-up calls it before building the back end, so the two overlap.
  void load();
  // Shows the window, loads the page (unless load() did) and runs the loop until the
  // window closes or quit().
  void run();
  void quit();  // any thread

  struct Impl;

private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace quorvel::host
