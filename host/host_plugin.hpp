#pragma once
// A host plugin reached by the page as "plugin:<name>|<operation>", outside the command
// dispatcher (the process plugin: restart, exit; the updater plugin: check, download,
// install, download_and_install).

#include <string>
#include <string_view>

#include "host/command_core.hpp"

namespace quorvel::host {

class HostPlugin {
public:
  virtual ~HostPlugin() = default;
  virtual std::string_view name() const = 0;
  // Answers exactly once; unknown operations answer an error text. Progress, where an
  // operation has any, goes to the page as events on the bus.
  virtual void invoke(std::string_view operation, std::string args_json, AnswerFn answer) = 0;
};

// Splits "plugin:updater|check" into ("updater", "check"); false for any other name.
inline bool split_plugin_command(std::string_view cmd, std::string_view& plugin, std::string_view& op) {
  constexpr std::string_view prefix = "plugin:";
  if (cmd.substr(0, prefix.size()) != prefix) return false;
  const auto rest = cmd.substr(prefix.size());
  const auto bar = rest.find('|');
  if (bar == std::string_view::npos || bar == 0 || bar + 1 == rest.size()) return false;
  plugin = rest.substr(0, bar);
  op = rest.substr(bar + 1);
  return true;
}

}  // namespace quorvel::host
