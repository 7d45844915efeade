#include "indicators/histogram_oscillators.hpp"

#include <fmt/format.h>

#include "indicators/averages.hpp"
#include "indicators/elementwise.hpp"
#include "indicators/kind_series.hpp"

namespace quorvel::indicators {
namespace {

// A histogram series in the up colour whose points carry up + "bb" or down + "bb".
struct Histogram {
  Histogram(const KindInput& in, std::string label)
      : series(empty_series(std::move(label), std::string(in.up_color), "histogram", 1)) {
    up = add_point_color(series, fmt::format("{}bb", in.up_color));
    down = add_point_color(series, fmt::format("{}bb", in.down_color));
    series.data.reserve(in.bars.size());
    series.rounded = true;
  }
  void add(std::int64_t time, double value, bool rising) {
    series.data.push_back(SeriesPoint{time, round_point_value(value), rising ? up : down});
  }
  IndicatorSeries series;
  std::int32_t up, down;
};

// Points for every finite value, coloured by its sign.
IndicatorSeries signed_histogram(const KindInput& in, std::string label, ValuesView hist) {
  Histogram h(in, std::move(label));
  for (std::size_t i = 0; i < hist.size(); ++i)
    if (std::isfinite(hist[i])) h.add(in.bars[i].time, hist[i], hist[i] >= 0);
  return std::move(h.series);
}

// A signed histogram followed by its two lines ("#2962ff", then "#f59e0b" at width 1).
SeriesList histogram_and_lines(const KindInput& in, std::string hist_label, ValuesView hist, std::string line_label,
                               std::uint8_t line_width, ValuesView line, std::string signal_label, ValuesView signal) {
  SeriesList out;
  out.push_back(signed_histogram(in, std::move(hist_label), hist));
  out.push_back(kind_line(in, std::move(line_label), "#2962ff", line_width, line));
  out.push_back(kind_line(in, std::move(signal_label), "#f59e0b", 1, signal));
  return out;
}

}  // namespace

MacdLines macd_lines(ValuesView closes, Period fast, Period slow, Period signal) {
  const Period both[] = {fast, slow};
  std::vector<Values> e = ema_each(closes, both);
  MacdLines m{std::move(e[0]), {}, {}};
  const Values& es = e[1];
  for (std::size_t i = 0; i < m.dif.size(); ++i) m.dif[i] -= es[i];
  m.dea = ema(m.dif, signal);
  m.hist.resize(m.dif.size());
  for (std::size_t i = 0; i < m.dif.size(); ++i) m.hist[i] = (m.dif[i] - m.dea[i]) * 2.0;
  return m;
}

PpoLines ppo_lines(ValuesView closes, Period fast, Period slow, Period signal) {
  const Period both[] = {slow, fast};
  const std::vector<Values> e = ema_each(closes, both);
  PpoLines p{ppo_line(e[0], e[1]), {}, {}};
  p.signal = ema(p.ppo, signal);
  p.hist.resize(p.ppo.size());
  for (std::size_t i = 0; i < p.ppo.size(); ++i)
    p.hist[i] = std::isfinite(p.ppo[i]) && std::isfinite(p.signal[i]) ? p.ppo[i] - p.signal[i] : kNaN;
  return p;
}

Values ao_values(const PriceColumns& bars, Period fast, Period slow) {
  const Values mp = median_price(bars);
  Values a = sma(mp, fast);
  const Values b = sma(mp, slow);
  for (std::size_t i = 0; i < a.size(); ++i) a[i] -= b[i];
  return a;
}

SeriesList macd_kind(const KindInput& in) {
  const Period fast = int_param(in.params, "fast", 12);
  const Period slow = int_param(in.params, "slow", 26);
  const Period signal = int_param(in.params, "signal", 9);
  const MacdLines m = macd_lines(in.cols.closes, fast, slow, signal);
  return histogram_and_lines(in, "HIST", m.hist, "DIF", 1, m.dif, "DEA", m.dea);
}

SeriesList ppo_kind(const KindInput& in) {
  const Period fast = int_param(in.params, "fast", 12);
  Period slow = int_param(in.params, "slow", 26);
  if (slow <= fast) slow = saturating_add(fast, 1);
  const Period signal = int_param(in.params, "signal", 9);
  const PpoLines p = ppo_lines(in.cols.closes, fast, slow, signal);
  return histogram_and_lines(in, "Hist", p.hist, "PPO", 2, p.ppo, "Signal", p.signal);
}

SeriesList ao_kind(const KindInput& in) {
  const Period fast = int_param(in.params, "fast", 5);
  const Period slow = int_param(in.params, "slow", 34);
  const Values ao = ao_values(in.cols, fast, slow);
  Histogram h(in, "AO");
  for (std::size_t i = 0; i < ao.size(); ++i) {
    const double v = ao[i];
    if (!std::isfinite(v)) continue;
    const double prev = i == 0 ? v : ao[i - 1];
    h.add(in.bars[i].time, v, v >= prev);
  }
  SeriesList out;
  out.push_back(std::move(h.series));
  return out;
}

}  // namespace quorvel::indicators
