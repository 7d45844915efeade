/*
 * Builds a quote from the last bar, working out the change first and the percentage from that
 * change, so rounding the one carries over into the other.
 */
#include "market/quote_from_bars.hpp"

#include <cmath>

namespace quorvel {

QuoteSnapshot quote_from_bars(const std::string& code, const CandleList& bars, QuoteRounding rounding) {
  const Candle& last = bars.back();
  const double prev = bars.size() > 1 ? bars[bars.size() - 2].close : last.open;
  const bool cents = rounding == QuoteRounding::Cents;
  QuoteSnapshot q;
  q.thscode = code;
  // Without a dot find gives npos and substr keeps the whole code.
  q.ticker = code.substr(0, code.find('.'));
  q.last_price = last.close;
  q.price_change = last.close - prev;
  if (cents) q.price_change = std::round(q.price_change * 100) / 100;
  if (std::fabs(prev) > 1e-9) {
    const double ratio = q.price_change / prev;
    // In Cents mode a close of 10.126 after 10 gives 0.13 and then 1.3 percent, not 1.26.
    q.price_change_ratio_pct = cents ? std::round(ratio * 10'000) / 100 : ratio * 100;
  }
  q.open_price = last.open;
  q.high_price = last.high;
  q.low_price = last.low;
  q.prev_price = prev;
  q.volume = last.volume;
  q.turnover = last.turnover;
  q.timestamp = last.date_ms;
  return q;
}

}  // namespace quorvel
