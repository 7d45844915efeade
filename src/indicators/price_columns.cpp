#include "indicators/price_columns.hpp"

namespace quorvel::indicators {

PriceColumns::PriceColumns(std::span<const Candle> candles)
    : closes(candles.size()),
      highs(candles.size()),
      lows(candles.size()),
      volumes(candles.size()),
      times(candles.size()) {
  for (std::size_t i = 0; i < candles.size(); ++i) {
    closes[i] = candles[i].close;
    highs[i] = candles[i].high;
    lows[i] = candles[i].low;
    volumes[i] = candles[i].volume;
    times[i] = candles[i].time;
  }
}

}  // namespace quorvel::indicators
