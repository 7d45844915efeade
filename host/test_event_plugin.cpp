#include "host/test_event_plugin.hpp"

#include <nlohmann/json.hpp>

namespace quorvel::host {

void TestEventPlugin::invoke(std::string_view operation, std::string args_json, AnswerFn answer) {
  if (operation == "echo") {
    answer({true, std::move(args_json)});
    return;
  }
  if (operation != "emit") {
    answer({false, "unknown operation " + std::string(operation) + " of plugin test"});
    return;
  }
  const auto args = nlohmann::json::parse(args_json, nullptr, false);
  if (!args.is_object() || !args.contains("event") || !args["event"].is_string()) {
    answer({false, "plugin:test|emit needs a text `event`"});
    return;
  }
  const auto payload = args.contains("payload") ? args["payload"].dump() : std::string("null");
  // Emitted before the answer: a caller that got the answer has been sent the event.
  events_.emit(args["event"].get<std::string>(), payload);
  answer({true, "null"});
}

}  // namespace quorvel::host
