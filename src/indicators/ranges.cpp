#include "indicators/ranges.hpp"

#include "indicators/averages.hpp"

namespace quorvel::indicators {

Values true_range(const PriceColumns& bars) {
  const std::size_t len = bars.size();
  Values tr(len);
  if (len == 0) return tr;
  tr[0] = bars.highs[0] - bars.lows[0];
  for (std::size_t i = 1; i < len; ++i) {
    const double h = bars.highs[i], l = bars.lows[i], pc = bars.closes[i - 1];
    tr[i] = nan_max(nan_max(h - l, std::fabs(h - pc)), std::fabs(l - pc));
  }
  return tr;
}

Values atr_rma(const PriceColumns& bars, Period n) { return smma(true_range(bars), n); }

Values rsi_wilder(ValuesView values, Period n) {
  const std::size_t len = values.size();
  Values out = nan_values(len);
  if (n < 1 || n >= len) return out;
  WilderAverage gains(n), losses(n);
  for (std::size_t i = 1; i < len; ++i) {
    const double d = values[i] - values[i - 1];
    const bool up = d > 0;
    const double ag = gains.step(up ? d : 0.0);
    const double al = losses.step(up ? 0.0 : -d);
    if (std::isnan(ag) || std::isnan(al)) continue;
    if (al == 0) out[i] = ag > 0 ? 100.0 : 50.0;
    else out[i] = 100.0 - 100.0 / (ag / al + 1.0);
  }
  return out;
}

}  // namespace quorvel::indicators
