/*
 * Exposes the provider health record through two synchronous commands, each answering with a full
 * snapshot.
 */
#include "commands/health_commands.hpp"

#include "util/text.hpp"

namespace quorvel {

void register_health_commands(Dispatcher& d) {
  d.add_sync("get_provider_health", [](App& app, const CommandArgs&) {
    return reply_json(serialize_health(app.state.provider_health.snapshot()));
  });
  d.add_sync("reset_provider_health", [](App& app, const CommandArgs& args) {
    // An absent or blank name resets every provider; otherwise only the trimmed name is reset. The
    // snapshot is taken afterwards, so it shows the new state.
    const auto provider = args.opt_text("provider");
    if (provider && !is_blank(*provider)) app.state.provider_health.reset_provider(trim_ws(*provider));
    else app.state.provider_health.reset_all();
    return reply_json(serialize_health(app.state.provider_health.snapshot()));
  });
}

}  // namespace quorvel
