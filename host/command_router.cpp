#include "host/command_router.hpp"

namespace quorvel::host {

void CommandRouter::add_plugin(std::unique_ptr<HostPlugin> plugin) {
  plugins_.push_back(std::move(plugin));
}

void CommandRouter::invoke(std::string name, std::string args_json, AnswerFn answer) {
  std::string_view plugin, op;
  if (split_plugin_command(name, plugin, op)) {
    if (!context_.allows(plugin, op)) {
      answer({false, name + " is not allowed"});
      return;
    }
    for (auto& p : plugins_)
      if (p->name() == plugin) {
        p->invoke(op, std::move(args_json), std::move(answer));
        return;
      }
    answer({false, "plugin " + std::string(plugin) + " is not available"});
    return;
  }
  if (!core_) {
    answer({false, "the application is still starting"});
    return;
  }
  core_->invoke(std::move(name), std::move(args_json), std::move(answer));
}

}  // namespace quorvel::host
