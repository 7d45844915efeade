#include "indicators/bands_channels.hpp"

#include <algorithm>
#include <fmt/format.h>

#include "indicators/averages.hpp"
#include "indicators/elementwise.hpp"
#include "indicators/ranges.hpp"
#include "indicators/kind_series.hpp"
#include "indicators/window_stats.hpp"

namespace quorvel::indicators {
namespace {

struct BandStyle {
  std::string_view upper_label, upper_color, middle_label, middle_color, lower_label, lower_color;
};

SeriesList band_series(const KindInput& in, const BandLines& b, const BandStyle& s) {
  SeriesList out;
  out.push_back(values_line(in.cols.times, std::string(s.upper_label), std::string(s.upper_color), 1, b.upper));
  out.push_back(values_line(in.cols.times, std::string(s.middle_label), std::string(s.middle_color), 1, b.middle));
  out.push_back(values_line(in.cols.times, std::string(s.lower_label), std::string(s.lower_color), 1, b.lower));
  return out;
}

}  // namespace

BandLines bollinger_bands(ValuesView closes, Period n, double mult) {
  BandLines b{rolling_stdev(closes, n), sma(closes, n), {}};
  // band_upper and band_lower in one pass, the upper band written over the deviations.
  const std::size_t len = b.middle.size();
  b.lower.resize(len);
  for (std::size_t i = 0; i < len; ++i) {
    const double width = mult * b.upper[i];
    b.lower[i] = b.middle[i] - width;
    b.upper[i] = width + b.middle[i];
  }
  return b;
}

BandLines keltner_channels(const PriceColumns& bars, Period n, double mult) {
  Values mid = ema(bars.closes, n);
  const Values atr = atr_rma(bars, n);
  BandLines b{band_upper(mid, mult, atr), {}, band_lower(mid, mult, atr)};
  b.middle = std::move(mid);
  return b;
}

BandLines donchian_channels(const PriceColumns& bars, Period n) {
  BandLines b{window_highest(bars.highs, n), nan_values(bars.size()), window_lowest(bars.lows, n)};
  for (std::size_t i = 0; i < bars.size(); ++i) b.middle[i] = (b.upper[i] + b.lower[i]) * 0.5;
  return b;
}

SeriesList boll_kind(const KindInput& in) {
  const Period p = int_param(in.params, "period", 20);
  const double mult = price_factor_param(in.params, "mult", 2.0);
  return band_series(in, bollinger_bands(in.cols.closes, p, mult),
                     {"UP", "#2962ff", "MID", "#f59e0b", "DN", "#2962ff"});
}

SeriesList kc_kind(const KindInput& in) {
  const Period p = int_param(in.params, "period", 20);
  const double mult = price_factor_param(in.params, "mult", 2.0);
  return band_series(in, keltner_channels(in.cols, p, mult),
                     {"KC上轨", "#38bdf8", "KC中轨", "#f59e0b", "KC下轨", "#38bdf8"});
}

SeriesList dc_kind(const KindInput& in) {
  const Period p = int_param(in.params, "period", 20);
  return band_series(in, donchian_channels(in.cols, p),
                     {"DC上轨", "#22c55e", "DC中轨", "#94a3b8", "DC下轨", "#ef4444"});
}

SeriesList envelope_kind(const KindInput& in) {
  const Period p = int_param(in.params, "period", 20);
  const double k = price_factor_param(in.params, "percent", 5.0) / 100.0;
  BandLines b{{}, sma(in.cols.closes, p), {}};
  const double up = 1.0 + k, down = 1.0 - k;
  b.upper.resize(b.middle.size());
  b.lower.resize(b.middle.size());
  for (std::size_t i = 0; i < b.middle.size(); ++i) {
    b.upper[i] = b.middle[i] * up;
    b.lower[i] = b.middle[i] * down;
  }
  return band_series(in, b, {"UPPER", "#f59e0b", "ENE", "#2962ff", "LOWER", "#089981"});
}

SeriesList stddev_kind(const KindInput& in) {
  const Period p = int_param(in.params, "period", 20);
  return one_line(in, fmt::format("StdDev({})", p), "#ef4444", rolling_stdev(in.cols.closes, p));
}

SeriesList bbw_kind(const KindInput& in) {
  const Period p = int_param(in.params, "period", 20);
  const double mult = price_factor_param(in.params, "mult", 2.0);
  const Values mid = sma(in.cols.closes, p);
  const Values sd = rolling_stdev(in.cols.closes, p);
  return one_line(in, fmt::format("BBW({})", p), "#06b6d4", bollinger_bandwidth(mid, mult, sd));
}

SeriesList bbp_kind(const KindInput& in) {
  const Period p = std::max<Period>(int_param(in.params, "period", 20), 2);
  const double mult = price_factor_param(in.params, "mult", 2.0);
  const Values mid = sma(in.cols.closes, p);
  const Values sd = rolling_stdev(in.cols.closes, p);
  return one_line(in, fmt::format("%B({})", p), "#2962ff", percent_b(in.cols.closes, mid, mult, sd));
}

SeriesList linreg_kind(const KindInput& in) {
  const Period p = std::max<Period>(int_param(in.params, "period", 25), 2);
  return one_line(in, fmt::format("LinReg({})", p), "#ec4899", linreg_values(in.cols.closes, p));
}

}  // namespace quorvel::indicators
