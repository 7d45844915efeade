#pragma once
#include "state/dispatcher.hpp"

namespace quorvel {
// get_candles and load_more_candles.
void register_candle_commands(Dispatcher& d);
}  // namespace quorvel
