/*
 * Computes overlays that follow the trend or the structure of prices. The stop, band and zigzag
 * lines come from single forward walks in which state carried from earlier bars decides the next
 * point, so their loops cannot start midway or run in another order. The pivot levels, Fibonacci
 * levels and trend lines look at just the last `lookback` bars, cut to the number of bars there
 * are. Small helpers here create those lines and append points one by one, while the cloud lines
 * are computed as whole columns and handed to kind_line.
 */
#include "indicators/structure_overlays.hpp"

#include <algorithm>

#include "indicators/averages.hpp"
#include "indicators/kind_series.hpp"
#include "indicators/ranges.hpp"
#include "indicators/window_stats.hpp"

namespace quorvel::indicators {
namespace {

IndicatorSeries raw_line(std::string label, std::string_view color, std::uint8_t width) {
  return empty_series(std::move(label), std::string(color), "line", width);
}

void add_raw_point(IndicatorSeries& s, std::int64_t time, double value) {
  s.data.push_back(SeriesPoint{time, value, kNoPointColor});
}

// Appends unless the series already ends at this time: a line needs ascending times.
void add_point_after(IndicatorSeries& s, std::int64_t time, double value) {
  if (!s.data.empty() && s.data.back().time == time) return;
  add_raw_point(s, time, value);
}

// Finds the position whose field wins under `better`, which also settles ties: with >= the highs
// 5, 7, 7 give position 2, with < the lows 3, 1, 1 give position 1. A NaN at position 0 gives way
// to the first number after it. A half without a number, or an empty one, answers 0, so callers
// that index with the result must pass a half that has bars.
template <class Better>
std::size_t pick_position(std::span<const Candle> half, double Candle::*field, Better better) {
  std::size_t best = 0;
  for (std::size_t j = 1; j < half.size(); ++j) {
    const double v = half[j].*field, b = half[best].*field;
    if (std::isnan(v)) continue;
    if (std::isnan(b) || better(v, b)) best = j;
  }
  return best;
}

std::size_t max_high_position(std::span<const Candle> half) {
  return pick_position(half, &Candle::high, [](double v, double b) { return v >= b; });
}
std::size_t min_low_position(std::span<const Candle> half) {
  return pick_position(half, &Candle::low, [](double v, double b) { return v < b; });
}

}  // namespace

std::size_t first_half_max_high(std::span<const Candle> half) { return max_high_position(half); }
std::size_t second_half_max_high(std::span<const Candle> half) { return max_high_position(half); }
std::size_t first_half_min_low(std::span<const Candle> half) { return min_low_position(half); }
std::size_t second_half_min_low(std::span<const Candle> half) { return min_low_position(half); }

SeriesList sar_kind(const KindInput& in) {
  // A negative factor would push the stop away from the price bar after bar, until it
  // overflows: such factors are 0.
  const double step = std::max(0.0, price_factor_param(in.params, "step", 0.02));
  const double max_af = std::max(0.0, price_factor_param(in.params, "max", 0.2));
  const auto& b = in.cols;
  const std::size_t n = b.size();
  SeriesList out;
  if (n < 2) return out;
  IndicatorSeries s = empty_series("SAR", "#f59e0b", "dots", 2);
  s.data.reserve(n - 1);
  // The first two closes choose the trend. The stop starts at the far side of bar 0 and the
  // extreme at the near side of bar 1, so at bar 1 the extreme cannot move further and the factor
  // stays at step.
  bool up = b.closes[1] >= b.closes[0];
  double sar = up ? b.lows[0] : b.highs[0];
  double ep = up ? b.highs[1] : b.lows[1];
  double af = step;
  for (std::size_t i = 1; i < n; ++i) {
    const double cand = sar + af * (ep - sar);
    double value = cand;
    if (up) {
      // With stop 100, extreme 110 and factor 0.02 the candidate is 100.2. A low of 99 breaks it:
      // the point jumps to 110, the trend turns down, and the extreme restarts at 99. With a low
      // above 100.2 and a high of 112 the point stays at 100.2, and the extreme and factor move on
      // for the next bar.
      if (cand > b.lows[i]) {
        value = ep;
        up = false;
        ep = b.lows[i];
        af = step;
      } else if (b.highs[i] > ep) {
        ep = b.highs[i];
        af = std::min(af + step, max_af);
      }
    } else {
      if (b.highs[i] > cand) {
        value = ep;
        up = true;
        ep = b.highs[i];
        af = step;
      } else if (b.lows[i] < ep) {
        ep = b.lows[i];
        af = std::min(af + step, max_af);
      }
    }
    add_raw_point(s, in.bars[i].time, value);
    // Carries the plotted value, not the candidate, so after a turn the new stop starts from the
    // old trend's extreme.
    sar = value;
  }
  out.push_back(std::move(s));
  return out;
}

SeriesList supertrend_kind(const KindInput& in) {
  const Period p = int_param(in.params, "period", 10);
  const double m = price_factor_param(in.params, "mult", 3.0);
  const auto& b = in.cols;
  const Values atr = smma(true_range(b), p);
  IndicatorSeries up_line = raw_line("ST多头", in.up_color, 2);
  IndicatorSeries down_line = raw_line("ST空头", in.down_color, 2);
  // Each bar's point goes to one of the two: it is written to both, and the line it
  // belongs to keeps it, so that the trend's turns take no branch.
  const std::size_t len = b.size();
  // Either line may receive a point from each bar, so both get room for the full length. The two
  // counters never pass i, which keeps the writes below in range.
  up_line.data.resize(len);
  down_line.data.resize(len);
  SeriesPoint *const ups = up_line.data.data(), *const downs = down_line.data.data();
  std::size_t n_up = 0, n_down = 0;
  bool up = true;
  double fu_prev = kNaN, fl_prev = kNaN;  // the final bands of the previous bar
  for (std::size_t i = 0; i < len; ++i) {
    if (std::isnan(atr[i])) {
      // A bar without a range average breaks the carried bands, so the next bar that has one
      // starts from its own. The trend direction survives the gap.
      fu_prev = fl_prev = kNaN;
      continue;
    }
    const double mid = (b.highs[i] + b.lows[i]) / 2.0;
    const double bu = mid + m * atr[i], bl = mid - m * atr[i];
    double fu = bu, fl = bl;
    if (i > 0 && !std::isnan(fu_prev)) {
      const double pc = b.closes[i - 1];
      // The upper band may fall but not rise while the previous close stays at or below it. With a
      // previous band of 105 and a new one of 107, a previous close of 103 keeps 105 and one of
      // 106 takes 107. The lower band mirrors this.
      fu = (bu < fu_prev) | (pc > fu_prev) ? bu : fu_prev;
      fl = (bl > fl_prev) | (pc < fl_prev) ? bl : fl_prev;
    }
    // Both tests are written so that a NaN close leaves the trend as it is. The final bands above
    // must be ready first, as the close is held against this bar's bands.
    if (i > 0) up = up ? !(b.closes[i] < fl) : b.closes[i] > fu;
    const SeriesPoint point{b.times[i], up ? fl : fu, kNoPointColor};
    ups[n_up] = point;
    downs[n_down] = point;
    // Advancing one counter keeps the point in that line. In the other line the slot is
    // overwritten by the next point or cut off by the resize at the end.
    n_up += up;
    n_down += !up;
    fu_prev = fu;
    fl_prev = fl;
  }
  up_line.data.resize(n_up);
  down_line.data.resize(n_down);
  SeriesList out;
  out.push_back(std::move(up_line));
  out.push_back(std::move(down_line));
  return out;
}

SeriesList ichimoku_kind(const KindInput& in) {
  const auto& b = in.cols;
  const Period periods[] = {int_param(in.params, "tenkan", 9), int_param(in.params, "kijun", 26),
                            int_param(in.params, "senkouB", 52)};
  // The lines are used in the order of the periods: conversion, base, then the slow span.
  std::vector<Values> lines = donchian_midlines(b.highs, b.lows, periods);
  Values &t = lines[0], &k = lines[1], &sb = lines[2];
  Values a(t.size());
  // Must run before t and k are moved into their lines. A NaN in either of them gives NaN here.
  for (std::size_t i = 0; i < a.size(); ++i) a[i] = (t[i] + k[i]) / 2.0;
  SeriesList out;
  out.push_back(kind_line(in, "转换线", "#2962ff", 1, std::move(t)));
  out.push_back(kind_line(in, "基准线", "#ef4444", 1, std::move(k)));
  out.push_back(kind_line(in, "先行带A", "#22c55e", 1, std::move(a)));
  out.push_back(kind_line(in, "先行带B", "#f97316", 1, std::move(sb)));
  return out;
}

SeriesList pivot_kind(const KindInput& in) {
  const std::size_t n = in.bars.size();
  const std::size_t w = std::min<Period>(int_param(in.params, "lookback", 20), n);
  // Needs at least one bar, as the window ends at bar n - 1. With hh 110, ll 100 and a last close
  // of 108, P is 106, R1 112, S1 102, R2 116 and S2 96.
  const auto [hh, ll] = window_high_low(in.cols.highs, in.cols.lows, n - 1, w);
  const double p = (hh + ll + in.cols.closes[n - 1]) / 3.0;
  const struct {
    std::string_view label, color;
    std::uint8_t width;
    double value;
  } levels[] = {{"R2", "#ef4444", 1, p + (hh - ll)},
                {"R1", "#f97316", 1, 2.0 * p - ll},
                {"P", "#f59e0b", 2, p},
                {"S1", "#22c55e", 1, 2.0 * p - hh},
                {"S2", "#06b6d4", 1, p - (hh - ll)}};
  SeriesList out;
  for (const auto& level : levels) {
    IndicatorSeries s = raw_line(std::string(level.label), level.color, level.width);
    s.data.reserve(w);
    // The level is one number for the whole window, drawn as a flat line with a point at each of
    // its w bars.
    for (std::size_t i = n - w; i < n; ++i) add_raw_point(s, in.bars[i].time, level.value);
    out.push_back(std::move(s));
  }
  return out;
}

SeriesList zigzag_kind(const KindInput& in) {
  const double dev = float_param(in.params, "deviation", 3.0) / 100.0;
  const auto& b = in.cols;
  IndicatorSeries s = raw_line("ZigZag", "#f59e0b", 2);
  // The line starts at the first close, so at least one bar is needed. The walk then assumes a
  // rising leg until a drop of the set size.
  add_raw_point(s, in.bars[0].time, b.closes[0]);
  double ext = b.closes[0];
  std::size_t e = 0;
  bool up = true;
  for (std::size_t i = 1; i < b.size(); ++i) {
    if (up) {
      if (b.highs[i] > ext) {
        ext = b.highs[i];
        e = i;
      } else if ((ext - b.lows[i]) / ext >= dev) {
        add_point_after(s, in.bars[e].time, ext);
        up = false;
        ext = b.lows[i];
        e = i;
      }
    } else {
      if (b.lows[i] < ext) {
        ext = b.lows[i];
        e = i;
      } else if ((b.highs[i] - ext) / ext >= dev) {
        add_point_after(s, in.bars[e].time, ext);
        up = true;
        ext = b.highs[i];
        e = i;
      }
    }
  }
  // The last extreme closes the line although no turn has confirmed it, so this point can still
  // move as bars arrive. If it is the bar already written last, nothing is added.
  add_point_after(s, in.bars[e].time, ext);
  SeriesList out;
  out.push_back(std::move(s));
  return out;
}

SeriesList auto_fib_kind(const KindInput& in) {
  const std::size_t n = in.bars.size();
  const std::size_t w = std::min<Period>(int_param(in.params, "lookback", 120), n);
  const auto [hi, lo] = window_high_low(in.cols.highs, in.cols.lows, n - 1, w);
  const double range = hi - lo;
  const struct {
    double level;
    std::string_view label, color;
  } levels[] = {{0, "Fib 0", "#787b86"},     {0.236, "Fib 0.236", "#ef4444"}, {0.382, "Fib 0.382", "#f59e0b"},
                {0.5, "Fib 0.5", "#22c55e"}, {0.618, "Fib 0.618", "#2962ff"}, {0.786, "Fib 0.786", "#a855f7"},
                {1, "Fib 1", "#787b86"}};
  SeriesList out;
  for (const auto& l : levels) {
    // Level 0 lies at the high and level 1 at the low: between 200 and 100, level 0.618 is 138.2.
    const double v = hi - l.level * range;
    IndicatorSeries s = raw_line(std::string(l.label), l.color, 1);
    add_raw_point(s, in.bars[n - w].time, v);
    // With a window of one bar both ends have the same time, and the line keeps a single point.
    add_point_after(s, in.bars[n - 1].time, v);
    out.push_back(std::move(s));
  }
  return out;
}

SeriesList auto_trend_kind(const KindInput& in) {
  const std::size_t n = in.bars.size();
  const std::size_t w = std::min<Period>(int_param(in.params, "lookback", 80), n);
  SeriesList out;
  // Six bars give two halves of at least three bars, so the positions found below index real
  // candles.
  if (w < 6) return out;
  const auto window = in.bars.subspan(n - w);
  // An odd window gives its extra bar to the later half: 7 bars split into 3 and 4. As the halves
  // share no bar, the two points of a line come from different bars, the earlier one first.
  const std::size_t h = w / 2;
  const auto first = window.first(h), second = window.subspan(h);
  IndicatorSeries resistance = raw_line("阻力趋势", in.down_color, 2);
  const Candle& r1 = first[first_half_max_high(first)];
  const Candle& r2 = second[second_half_max_high(second)];
  add_raw_point(resistance, r1.time, r1.high);
  add_raw_point(resistance, r2.time, r2.high);
  IndicatorSeries support = raw_line("支撑趋势", in.up_color, 2);
  const Candle& s1 = first[first_half_min_low(first)];
  const Candle& s2 = second[second_half_min_low(second)];
  add_raw_point(support, s1.time, s1.low);
  add_raw_point(support, s2.time, s2.low);
  out.push_back(std::move(resistance));
  out.push_back(std::move(support));
  return out;
}

}  // namespace quorvel::indicators
