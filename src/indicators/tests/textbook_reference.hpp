#pragma once
// Textbook definitions of the standard indicators, written plainly and independently of
// the engine: every window is summed afresh in long double. NaN marks "no value".
// Conventions that the definitions leave open follow the engine's documented ones:
// exponential averages start at the first value, Wilder averages are seeded with the
// mean of their first n inputs, and the true range of the first bar is high - low.

#include <cstddef>
#include <vector>

#include "market/candle.hpp"

namespace quorvel::indicators::reference {

using Series = std::vector<double>;

Series sma(const Series& x, std::size_t n);
Series ema(const Series& x, std::size_t n);
Series wma(const Series& x, std::size_t n);
Series stdev(const Series& x, std::size_t n);  // population
Series rsi(const Series& close, std::size_t n);
Series stoch_k(const CandleList& bars, std::size_t k, std::size_t smooth);
Series willr(const CandleList& bars, std::size_t n);
Series cci(const CandleList& bars, std::size_t n);
Series mom(const Series& close, std::size_t n);
Series roc(const Series& close, std::size_t n);
Series atr(const CandleList& bars, std::size_t n);
struct Adx {
  Series adx, plus_di, minus_di;
};
Adx adx(const CandleList& bars, std::size_t n);
Series aroon_up(const CandleList& bars, std::size_t n);
Series aroon_down(const CandleList& bars, std::size_t n);
Series obv(const CandleList& bars);
Series ad(const CandleList& bars);
Series mfi(const CandleList& bars, std::size_t n);
struct Macd {
  Series dif, dea, hist;
};
Macd macd(const Series& close, std::size_t fast, std::size_t slow, std::size_t signal);

Series closes(const CandleList& bars);

}  // namespace quorvel::indicators::reference
