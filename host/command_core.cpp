#include "host/command_core.hpp"

#include <nlohmann/json.hpp>

namespace quorvel::host {

void CommandCore::invoke_parsed(std::string name, nlohmann::json args, AnswerFn answer) {
  invoke(std::move(name), args.dump(), std::move(answer));
}

}  // namespace quorvel::host
