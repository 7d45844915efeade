#pragma once
// Everything the start-up hook builds and holds for the run.

#include <filesystem>
#include <memory>

#include "host/command_core.hpp"
#include "state/app_state.hpp"
#include "state/dispatcher.hpp"
#include "state/runtime.hpp"

namespace quorvel {

struct Application {
  // The runtime's threads are stopped first, so no task outlives the state it uses.
  ~Application() { runtime.stop(); }

  Runtime runtime;
  host::EventBus events;
  std::unique_ptr<AppState> state;
  std::unique_ptr<App> app;
  std::unique_ptr<Dispatcher> dispatcher;
};

// Opens the store in data_dir, builds the state and registers every command. A failure
// prints its message and ends the process.
std::unique_ptr<Application> setup_app(const std::filesystem::path& data_dir);

}  // namespace quorvel
