#include "host/command_router.hpp"

#include <nlohmann/json.hpp>

namespace quorvel::host {

void CommandRouter::add_plugin(std::unique_ptr<HostPlugin> plugin) { plugins_.push_back(std::move(plugin)); }

bool CommandRouter::route_to_plugin(const std::string& name, const std::function<std::string()>& args_json,
                                    AnswerFn& answer) {
  std::string_view plugin, op;
  if (!split_plugin_command(name, plugin, op)) return false;
  if (!context_.allows(plugin, op)) {
    answer({false, name + " is not allowed"});
    return true;
  }
  for (auto& p : plugins_)
    if (p->name() == plugin) {
      p->invoke(op, args_json(), std::move(answer));
      return true;
    }
  answer({false, "plugin " + std::string(plugin) + " is not available"});
  return true;
}

void CommandRouter::invoke(std::string name, std::string args_json, AnswerFn answer) {
  if (route_to_plugin(
          name, [&] { return std::move(args_json); }, answer))
    return;
  if (!core_) {
    answer({false, "the application is still starting"});
    return;
  }
  core_->invoke(std::move(name), std::move(args_json), std::move(answer));
}

void CommandRouter::invoke_parsed(std::string name, nlohmann::json args, AnswerFn answer) {
  // Plugins take text: their calls are few and small.
  if (route_to_plugin(
          name, [&] { return args.dump(); }, answer))
    return;
  if (!core_) {
    answer({false, "the application is still starting"});
    return;
  }
  core_->invoke_parsed(std::move(name), std::move(args), std::move(answer));
}

}  // namespace quorvel::host
