#include "indicators/price_columns.hpp"

namespace quorvel::indicators {

PriceColumns::PriceColumns(std::span<const Candle> candles)
    : closes(candles.size()), highs(candles.size()), lows(candles.size()), volumes(candles.size()) {
  auto t = make_bar_times(candles.size());
  std::int64_t* const out_times = t->data();
  for (std::size_t i = 0; i < candles.size(); ++i) {
    closes[i] = candles[i].close;
    highs[i] = candles[i].high;
    lows[i] = candles[i].low;
    volumes[i] = candles[i].volume;
    out_times[i] = candles[i].time;
  }
  times = *t;
  shared_times = std::move(t);
}

}  // namespace quorvel::indicators
