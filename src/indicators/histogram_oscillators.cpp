/*
 * Computes the MACD, PPO and AO values and wraps them as series to draw. A *_kind function reads
 * its periods from the params, calls the matching value function and moves the resulting arrays
 * into series without copying them. MACD and PPO share histogram_and_lines and colour by sign; AO
 * has a histogram alone and colours by the change from the bar before. The MACD and PPO value
 * functions have two routes: a single loop when the periods are all positive, and whole-array
 * averages otherwise.
 */
#include "indicators/histogram_oscillators.hpp"

#include <fmt/format.h>

#include "indicators/averages.hpp"
#include "indicators/elementwise.hpp"
#include "indicators/kind_series.hpp"

namespace quorvel::indicators {
namespace {

// A histogram series in the up colour whose points carry up + "bb" (colour 0) or down +
// "bb" (colour 1).
IndicatorSeries up_down_histogram(const KindInput& in, std::string label) {
  IndicatorSeries s = empty_series(std::move(label), std::string(in.up_color), "histogram", 1);
  // The order of these two calls matters: the colour functions below return 0 for the first and 1
  // for the second.
  add_point_color(s, fmt::format("{}bb", in.up_color));
  add_point_color(s, fmt::format("{}bb", in.down_color));
  s.rounded = true;
  return s;
}

// Points for every finite value, coloured by its sign.
IndicatorSeries signed_histogram(const KindInput& in, std::string label, Values&& hist) {
  IndicatorSeries s = up_down_histogram(in, std::move(label));
  // Taken before hist is moved from, since hist.data() could not be relied on afterwards. The
  // lambda reads through this pointer, so the values must stay in the same buffer after the move.
  // Zero counts as up.
  const double* const h = hist.data();
  s.at_bars =
      coloured_bar_values(in.cols.shared_times, std::move(hist), [h](std::size_t i) { return h[i] >= 0 ? 0 : 1; });
  return s;
}

// A signed histogram followed by its two lines ("#2962ff", then "#f59e0b" at width 1).
SeriesList histogram_and_lines(const KindInput& in, std::string hist_label, Values&& hist, std::string line_label,
                               std::uint8_t line_width, Values&& line, std::string signal_label, Values&& signal) {
  SeriesList out;
  out.push_back(signed_histogram(in, std::move(hist_label), std::move(hist)));
  out.push_back(kind_line(in, std::move(line_label), "#2962ff", line_width, std::move(line)));
  out.push_back(kind_line(in, std::move(signal_label), "#f59e0b", 1, std::move(signal)));
  return out;
}

}  // namespace

MacdLines macd_lines(ValuesView closes, Period fast, Period slow, Period signal) {
  const std::size_t len = closes.size();
  // EmaStep is used only with positive periods; any other period goes to ema_each and ema below.
  if (fast > 0 && slow > 0 && signal > 0) {
    // The three averages a bar at a time, so that their chains overlap.
    MacdLines m{Values(len), Values(len), Values(len)};
    EmaStep f(fast), s(slow), g(signal);
    for (std::size_t i = 0; i < len; ++i) {
      const double v = closes[i];
      // The two averages keep separate state, so it does not matter which step runs first. The
      // signal average must come after both, because its input is this bar's dif.
      const double dif = f.step(v) - s.step(v);
      const double dea = g.step(dif);
      m.dif[i] = dif;
      m.dea[i] = dea;
      // With dif 1.5 and dea 1.0 the bar is 1.0, twice the gap.
      m.hist[i] = (dif - dea) * 2.0;
    }
    return m;
  }
  const Period both[] = {fast, slow};
  std::vector<Values> e = ema_each(closes, both);
  // The fast averages' array is taken over and becomes dif in place; e[1] is untouched by the move
  // and is still read through es.
  MacdLines m{std::move(e[0]), {}, {}};
  const Values& es = e[1];
  for (std::size_t i = 0; i < m.dif.size(); ++i) m.dif[i] -= es[i];
  // Needs the finished dif, so it has to follow the subtraction loop.
  m.dea = ema(m.dif, signal);
  m.hist.resize(m.dif.size());
  for (std::size_t i = 0; i < m.dif.size(); ++i) m.hist[i] = (m.dif[i] - m.dea[i]) * 2.0;
  return m;
}

PpoLines ppo_lines(ValuesView closes, Period fast, Period slow, Period signal) {
  const std::size_t len = closes.size();
  if (fast > 0 && slow > 0 && signal > 0) {
    // The three averages a bar at a time, so that their chains overlap; ppo_line per bar.
    PpoLines p{Values(len), Values(len), Values(len)};
    EmaStep s(slow), f(fast), g(signal);
    for (std::size_t i = 0; i < len; ++i) {
      const double v = closes[i];
      const double es = s.step(v), ef = f.step(v);
      // The same test and formula as ppo_line, which the other route calls; change both together
      // or the result will depend on the periods.
      const double ppo = std::fabs(es) > 1e-12 ? ((ef - es) / es) * 100.0 : kNaN;
      const double sig = g.step(ppo);
      p.ppo[i] = ppo;
      p.signal[i] = sig;
      p.hist[i] = std::isfinite(ppo) && std::isfinite(sig) ? ppo - sig : kNaN;
    }
    return p;
  }
  // Slow comes first here, unlike in macd_lines, to match the argument order of ppo_line.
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
  const Period both[] = {fast, slow};
  std::vector<Values> ab = sma_each(median_price(bars), both);
  Values& a = ab[0];
  const Values& b = ab[1];
  for (std::size_t i = 0; i < a.size(); ++i) a[i] -= b[i];
  // a is a reference into ab, so a plain return would copy the array; the move hands it over.
  return std::move(a);
}

SeriesList macd_kind(const KindInput& in) {
  const Period fast = int_param(in.params, "fast", 12);
  const Period slow = int_param(in.params, "slow", 26);
  const Period signal = int_param(in.params, "signal", 9);
  MacdLines m = macd_lines(in.cols.closes, fast, slow, signal);
  return histogram_and_lines(in, "HIST", std::move(m.hist), "DIF", 1, std::move(m.dif), "DEA", std::move(m.dea));
}

SeriesList ppo_kind(const KindInput& in) {
  const Period fast = int_param(in.params, "fast", 12);
  Period slow = int_param(in.params, "slow", 26);
  // Keeps slow above fast, so fast 30 with slow 26 runs as 30 and 31. macd_kind takes its periods
  // as given.
  if (slow <= fast) slow = saturating_add(fast, 1);
  const Period signal = int_param(in.params, "signal", 9);
  PpoLines p = ppo_lines(in.cols.closes, fast, slow, signal);
  return histogram_and_lines(in, "Hist", std::move(p.hist), "PPO", 2, std::move(p.ppo), "Signal", std::move(p.signal));
}

SeriesList ao_kind(const KindInput& in) {
  const Period fast = int_param(in.params, "fast", 5);
  const Period slow = int_param(in.params, "slow", 34);
  Values ao = ao_values(in.cols, fast, slow);
  IndicatorSeries h = up_down_histogram(in, "AO");
  const double* const a = ao.data();
  h.at_bars = coloured_bar_values(in.cols.shared_times, std::move(ao), [a](std::size_t i) {
    // The first bar has no predecessor and is compared with itself, which makes it colour 0.
    // Values 0.5, 0.7, 0.6 get colours 0, 0, 1; an unchanged value counts as up.
    const double v = a[i];
    return v >= (i == 0 ? v : a[i - 1]) ? 0 : 1;
  });
  SeriesList out;
  out.push_back(std::move(h));
  return out;
}

}  // namespace quorvel::indicators
