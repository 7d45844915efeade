#include "market/adjustment_change.hpp"

#include <cmath>

namespace quorvel {

namespace {
bool positive_finite(double v) { return std::isfinite(v) && v > 0; }
}  // namespace

bool detect_adjustment_change(const CandleList& candles, const QuoteSnapshot& quote, std::string_view adjust,
                              std::int64_t now_ms) {
  if (adjust != "forward" || candles.empty()) return false;
  const double prev = quote.prev_price;
  const double close = candles.back().close;
  if (!positive_finite(prev) || !positive_finite(close)) return false;
  const auto q_day = china_day_of_ms(quote_instant_ms(quote, now_ms));
  const auto l_day = china_day_of_ms(candles.back().date_ms);
  if (!q_day || !l_day) return false;
  const auto days = (*q_day - *l_day).count();
  if (days < 1 || days > 10) return false;
  return std::fabs(prev - close) / close > ADJUSTMENT_GAP_RATIO;
}

std::optional<std::string> adjustment_notice(std::optional<std::string> note, const CandleList& candles,
                                             const std::optional<QuoteSnapshot>& quote, std::string_view adjust,
                                             std::int64_t now_ms) {
  if (!quote || !detect_adjustment_change(candles, *quote, adjust, now_ms)) return note;
  if (note && !note->empty()) return *note + "；" + std::string(ADJUSTMENT_NOTICE);
  return std::string(ADJUSTMENT_NOTICE);
}

}  // namespace quorvel
