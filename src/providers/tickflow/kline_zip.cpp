/*
 * Turns column-wise bars into candles in one pass, dropping unusable ones, then sorts if needed
 * and removes repeated seconds.
 */
#include "providers/tickflow/kline_zip.hpp"

#include <algorithm>
#include <cmath>

#include "market/market.hpp"

namespace quorvel {

CandleList zip_kline_columns(std::string_view symbol, const KlineData& d) {
  // The shortest price or time column bounds the index, so d.open[i] and its neighbours need no
  // further check.
  const std::size_t n = std::min({d.timestamp.size(), d.open.size(), d.high.size(), d.low.size(), d.close.size()});
  const double factor = is_cn_code(symbol) ? 100.0 : 1.0;
  CandleList out;
  out.reserve(n);
  bool ascending = true;
  for (std::size_t i = 0; i < n; ++i) {
    const double close = d.close[i];
    if (!std::isfinite(close) || !(close > 0)) continue;
    if (!std::isfinite(d.open[i]) || !std::isfinite(d.high[i]) || !std::isfinite(d.low[i])) continue;
    double volume = i < d.volume.size() ? d.volume[i] : 0.0;
    volume = std::isfinite(volume) && volume >= 0 ? volume * factor : 0.0;
    double turnover = i < d.amount.size() ? d.amount[i] : 0.0;
    if (!std::isfinite(turnover) || turnover < 0) turnover = 0.0;
    const std::int64_t ms = d.timestamp[i];
    // Compares with the last candle kept, in whole seconds; equal seconds need no sort.
    if (!out.empty() && ms / 1000 < out.back().time) ascending = false;
    out.push_back(Candle{ms / 1000, ms, d.open[i], d.high[i], d.low[i], close, volume, turnover});
  }
  if (!ascending)
    std::stable_sort(out.begin(), out.end(), [](const Candle& a, const Candle& b) { return a.time < b.time; });
  // std::unique compares neighbours only, so this has to follow the sort, whose stability keeps
  // the first listed bar in front.
  out.erase(std::unique(out.begin(), out.end(), [](const Candle& a, const Candle& b) { return a.time == b.time; }),
            out.end());
  return out;
}

}  // namespace quorvel
