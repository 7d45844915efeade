#pragma once
// Test only (env QUORVEL_TEST_EVENTS=1): "plugin:test|emit" with {"event": name,
// "payload": any JSON} pushes that event to the page through the bus; "plugin:test|echo"
// answers its argument object, so a test can move any size both ways through a shell.

#include "host/command_core.hpp"
#include "host/host_plugin.hpp"

namespace quorvel::host {

class TestEventPlugin final : public HostPlugin {
public:
  explicit TestEventPlugin(EventBus& events) : events_(events) {}
  std::string_view name() const override { return "test"; }
  void invoke(std::string_view operation, std::string args_json, AnswerFn answer) override;

private:
  EventBus& events_;
};

}  // namespace quorvel::host
