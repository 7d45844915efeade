#pragma once
// The program's start-up on this host: plugins, the context built on its own thread, the
// data directory, the back end's start-up hook, then the window or browser-mode loop.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "host/app_context.hpp"
#include "host/command_core.hpp"
#include "host/embedded_assets.hpp"
#include "host/host_plugin.hpp"
#include "host/process_plugin.hpp"
#include "util/result.hpp"

namespace quorvel::host {

// What the start-up hook hands back: the commands and events of the back end, kept alive
// by `owner` for the run.
struct Backend {
  CommandCore* core = nullptr;
  EventBus* events = nullptr;
  std::shared_ptr<void> owner;
};

// What a plugin may use: the context, the events to the page and the process control.
struct PluginServices {
  const AppContext& context;
  EventBus& events;
  ProcessControl& process;
};

using PluginFactory = std::function<std::unique_ptr<HostPlugin>(PluginServices&)>;
using SetupHook = std::function<Backend(const std::filesystem::path& data_dir)>;
class WindowShell;
using WindowHook = std::function<void(WindowShell&)>;

inline constexpr std::size_t kContextStackBytes = 8u << 20;  // 8 MiB

class HostBuilder {
public:
  // Plugins are built once the context exists, in the order registered.
  HostBuilder& plugin(PluginFactory factory);
  // Runs once on the main thread before the first command; its failures end the process.
  HostBuilder& setup(SetupHook hook);
  // Given the window once it exists, before its page is served (tools watch the page
  // through it).
  HostBuilder& window(WindowHook hook);

  // Builds the context on a thread with an 8 MiB stack, resolves the data directory, runs
  // the hook and then the loop. Returns the exit code; a restart re-executes the program
  // with the same arguments and does not return.
  int run(int argc, char** argv, std::span<const EmbeddedAsset> assets);

private:
  std::vector<PluginFactory> plugins_;
  SetupHook setup_;
  WindowHook window_;
};

// Runs f on a new thread with the given stack size and waits for it; the system error
// when the thread cannot be created.
Result<void> run_on_thread_with_stack(std::size_t stack_bytes, const std::function<void()>& f);

}  // namespace quorvel::host
