#pragma once
#include "state/dispatcher.hpp"

namespace quorvel {
// test_fuyao_connection, test_tickflow_connection, test_tencent_connection,
// test_crypto_connection and test_sina_global_connection: one fixed probe each, answered
// as {ok, message, latency_ms}. Only a malformed argument or a store read that fails is
// a command error.
void register_connection_test_commands(Dispatcher& d);
}  // namespace quorvel
