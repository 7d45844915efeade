#pragma once
#include "state/dispatcher.hpp"

namespace quorvel {
// get_provider_health, reset_provider_health
void register_health_commands(Dispatcher& d);
}  // namespace quorvel
