#include "lib/run.hpp"

#include <memory>

#include "host/embedded_assets.hpp"
#include "host/process_plugin.hpp"

namespace quorvel {

int run_with_setup(int argc, char** argv, host::SetupHook setup) {
  host::HostBuilder builder;
  // The updater plugin ("updater") registers here, before the process plugin.
  builder.plugin([](host::PluginServices& s) {
    return std::make_unique<host::ProcessPlugin>(s.process);
  });
  builder.setup(std::move(setup));
  return builder.run(argc, argv, host::embedded_assets());
}

}  // namespace quorvel
