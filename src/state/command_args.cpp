/*
 * Finds members of one command's argument object and words the failures as ArgError, which the
 * dispatcher turns into error answers.
 */
#include "state/command_args.hpp"

#include <fmt/format.h>

namespace quorvel {

CommandArgs::CommandArgs(std::string command, Json args) : command_(std::move(command)), args_(std::move(args)) {}

const CommandArgs::Json* CommandArgs::member(std::string_view key) const {
  if (!args_.is_object()) return nullptr;
  auto it = args_.find(std::string(key));
  return it == args_.end() ? nullptr : &*it;
}

void CommandArgs::missing(std::string_view key) const {
  // The reason repeats the command name: "invalid args `k` for command `c`: command c missing
  // required key k".
  fail(key, fmt::format("command {} missing required key {}", command_, key));
}

void CommandArgs::fail(std::string_view key, std::string_view reason) const {
  throw ArgError(fmt::format("invalid args `{}` for command `{}`: {}", key, command_, reason));
}

}  // namespace quorvel
