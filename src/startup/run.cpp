/*
 * Puts three plugin factories and the start-up hook on a HostBuilder, then runs it with the
 * command line and the embedded page; its result is the exit code. The factories take the context,
 * events and process control from the PluginServices passed to them. The hook builds the
 * Application once the builder supplies the data folder.
 */
#include "startup/run.hpp"

#include <memory>

#include "host/data_dir.hpp"
#include "host/embedded_assets.hpp"
#include "host/host_app.hpp"
#include "host/page_settings_plugin.hpp"
#include "host/process_plugin.hpp"
#include "host/updater/updater_config.hpp"
#include "host/updater/updater_plugin.hpp"
#include "startup/application.hpp"

namespace quorvel {

int run(int argc, char** argv) {
  host::HostBuilder builder;
  builder.plugin([](host::PluginServices& s) {
    // Endpoint and key as the context holds them; the rest (trusted roots) from the updater.
    auto config = host::updater::from_env(host::updater::default_updater_config());
    config.endpoint = s.context.updater.endpoint;
    config.public_key = s.context.updater.public_key;
    return std::make_unique<host::updater::UpdaterPlugin>(std::move(config), s.events);
  });
  builder.plugin([](host::PluginServices& s) { return std::make_unique<host::ProcessPlugin>(s.process); });
  builder.plugin([](host::PluginServices& s) -> std::unique_ptr<host::HostPlugin> {
    auto dir = host::resolve_app_data_dir(s.context.identifier);
    if (!dir) return nullptr;  // start-up reports the folder itself
    return std::make_unique<host::PageSettingsPlugin>(*dir / "page_settings.json");
  });
  builder.setup([](const std::filesystem::path& data_dir) {
    // Shared, so that the Backend can keep alive the Application its two raw pointers lead into.
    std::shared_ptr<Application> app = setup_app(data_dir);
    return host::Backend{app->dispatcher.get(), &app->events, app};
  });
  return builder.run(argc, argv, host::embedded_assets());
}

}  // namespace quorvel
