#pragma once
// The one entry of page calls: "plugin:<name>|<op>" goes to a registered host plugin when
// the context grants it, everything else to the command core.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/app_context.hpp"
#include "host/command_core.hpp"
#include "host/host_plugin.hpp"

namespace quorvel::host {

class CommandRouter final : public CommandCore {
public:
  explicit CommandRouter(const AppContext& context) : context_(context) {}

  void add_plugin(std::unique_ptr<HostPlugin> plugin);
  // The back end's commands; set once start-up has built them.
  void set_core(CommandCore* core) { core_ = core; }

  void invoke(std::string name, std::string args_json, AnswerFn answer) override;
  void invoke_parsed(std::string name, nlohmann::json args, AnswerFn answer) override;

private:
  // True when the name addresses a plugin; the call is then answered.
  bool route_to_plugin(const std::string& name, const std::function<std::string()>& args_json, AnswerFn& answer);
  const AppContext& context_;
  std::vector<std::unique_ptr<HostPlugin>> plugins_;
  CommandCore* core_ = nullptr;
};

}  // namespace quorvel::host
