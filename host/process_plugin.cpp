#include "host/process_plugin.hpp"

#include <limits>

#include <nlohmann/json.hpp>

namespace quorvel::host {

void ProcessControl::set_quit(std::function<void()> quit) {
  std::lock_guard lock(mu_);
  quit_ = std::move(quit);
}

void ProcessControl::quit() {
  std::function<void()> q;
  {
    std::lock_guard lock(mu_);
    q = quit_;
  }
  if (q) q();
}

void ProcessControl::request_exit(int code) {
  exit_code_ = code;
  outcome_ = Outcome::Exit;
  quit();
}

void ProcessControl::request_restart() {
  outcome_ = Outcome::Restart;
  quit();
}

void ProcessPlugin::invoke(std::string_view operation, std::string args_json, AnswerFn answer) {
  if (operation == "restart") {
    answer({true, "null"});
    control_.request_restart();
    return;
  }
  if (operation != "exit") {
    answer({false, "unknown operation " + std::string(operation) + " of plugin process"});
    return;
  }
  const auto args = nlohmann::json::parse(args_json, nullptr, false);
  long long code = 0;
  if (args.is_object() && args.contains("code") && !args["code"].is_null()) {
    const auto& c = args["code"];
    if (!c.is_number_integer() || c.get<long long>() < std::numeric_limits<int>::min() ||
        c.get<long long>() > std::numeric_limits<int>::max()) {
      answer({false, "exit code must be an integer"});
      return;
    }
    code = c.get<long long>();
  }
  answer({true, "null"});
  control_.request_exit(static_cast<int>(code));
}

}  // namespace quorvel::host
