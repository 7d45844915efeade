#pragma once
#include "state/dispatcher.hpp"

namespace quorvel {
// poll_snapshots_now, test_alert_webhook
void register_monitor_commands(Dispatcher& d);
}  // namespace quorvel
