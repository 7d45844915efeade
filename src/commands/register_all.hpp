#pragma once
#include "state/dispatcher.hpp"

namespace quorvel {
// Registers every command body that is built.
void register_all_commands(Dispatcher& d);
}  // namespace quorvel
