/*
 * Works out each indicator bar by bar from its definition and returns series as long as the input,
 * with NaN at bars that have no value. Sums and differences are taken in long double and rounded
 * to double when stored, so a series passed from one step to the next has been rounded once. The
 * windowed kinds rescan their window at every bar through the small helpers, while the smoothed
 * ones go through wilder or ema. Periods must be at least 1, and the functions keep no state
 * between calls.
 */
#include "indicators/tests/textbook_reference.hpp"

#include <cmath>
#include <limits>

namespace quorvel::indicators::reference {
namespace {

using Real = long double;
// NaN spreads through later arithmetic, so a window that touches a missing value gives a missing
// result.
const double kNone = std::numeric_limits<double>::quiet_NaN();

Series none(std::size_t n) { return Series(n, kNone); }

// Covers x[end + 1 - n] to x[end]. The caller must ensure end + 1 >= n, since the unsigned index
// would otherwise wrap.
Real window_mean(const Series& x, std::size_t end, std::size_t n) {
  Real s = 0;
  for (std::size_t j = end + 1 - n; j <= end; ++j) s += x[j];
  return s / n;
}

// Starts from a bar inside the window, so no artificial lowest value is needed. The same
// precondition on end and n holds as for window_mean.
Real highest_high(const CandleList& b, std::size_t end, std::size_t n) {
  Real h = b[end].high;
  for (std::size_t j = end + 1 - n; j <= end; ++j) h = std::max<Real>(h, b[j].high);
  return h;
}

Real lowest_low(const CandleList& b, std::size_t end, std::size_t n) {
  Real l = b[end].low;
  for (std::size_t j = end + 1 - n; j <= end; ++j) l = std::min<Real>(l, b[j].low);
  return l;
}

// A gap from the previous close can exceed the bar's own range: with high 12, low 11 and previous
// close 9 the candidates are 1, 3 and 2, so the result is 3.
Series true_ranges(const CandleList& b) {
  Series tr(b.size());
  for (std::size_t i = 0; i < b.size(); ++i) {
    Real r = Real(b[i].high) - b[i].low;
    if (i > 0) {
      r = std::max(r, std::fabs(Real(b[i].high) - b[i - 1].close));
      r = std::max(r, std::fabs(Real(b[i].low) - b[i - 1].close));
    }
    tr[i] = static_cast<double>(r);
  }
  return tr;
}

// Wilder's smoothing of x[first ...]: the mean of the first n values, then
// (previous * (n - 1) + value) / n.
Series wilder(const Series& x, std::size_t first, std::size_t n) {
  Series out = none(x.size());
  // Without room for a full seed everything stays NaN, and the seeding loop below would read past
  // the end.
  if (first + n > x.size()) return out;
  Real avg = 0;
  for (std::size_t j = first; j < first + n; ++j) avg += x[j];
  avg /= n;
  // The seed belongs to the last bar it averages: first = 1 and n = 14 put it at bar 14.
  out[first + n - 1] = static_cast<double>(avg);
  for (std::size_t i = first + n; i < x.size(); ++i) {
    // The recursion continues from the unrounded avg, not from the double stored in out.
    avg = (avg * (n - 1) + x[i]) / n;
    out[i] = static_cast<double>(avg);
  }
  return out;
}

}  // namespace

Series closes(const CandleList& bars) {
  Series c;
  for (const auto& b : bars) c.push_back(b.close);
  return c;
}

Series sma(const Series& x, std::size_t n) {
  Series out = none(x.size());
  for (std::size_t i = n - 1; i < x.size(); ++i) out[i] = static_cast<double>(window_mean(x, i, n));
  return out;
}

// Reads x[0], so x must not be empty. There is no warm-up gap: each bar has a value, and n = 9
// gives alpha = 0.2.
Series ema(const Series& x, std::size_t n) {
  Series out(x.size());
  const Real alpha = Real(2) / (n + 1);
  Real e = x[0];
  out[0] = x[0];
  for (std::size_t i = 1; i < x.size(); ++i) {
    e = e + alpha * (x[i] - e);
    out[i] = static_cast<double>(e);
  }
  return out;
}

// The newest value weighs n and the oldest 1: for 1, 2, 3 with n = 3 the result is (9 + 4 + 1) /
// 6, about 2.33.
Series wma(const Series& x, std::size_t n) {
  Series out = none(x.size());
  for (std::size_t i = n - 1; i < x.size(); ++i) {
    Real num = 0, den = 0;
    for (std::size_t k = 0; k < n; ++k) {
      num += Real(n - k) * x[i - k];
      den += n - k;
    }
    out[i] = static_cast<double>(num / den);
  }
  return out;
}

Series stdev(const Series& x, std::size_t n) {
  Series out = none(x.size());
  for (std::size_t i = n - 1; i < x.size(); ++i) {
    const Real m = window_mean(x, i, n);
    Real ss = 0;
    for (std::size_t j = i + 1 - n; j <= i; ++j) ss += (x[j] - m) * (x[j] - m);
    out[i] = static_cast<double>(std::sqrt(ss / n));
  }
  return out;
}

// Bar 0 has no change, so smoothing starts at bar 1 and the first result falls on bar n.
Series rsi(const Series& close, std::size_t n) {
  Series gains(close.size(), 0.0), losses(close.size(), 0.0);
  for (std::size_t i = 1; i < close.size(); ++i) {
    const Real d = Real(close[i]) - close[i - 1];
    gains[i] = static_cast<double>(std::max<Real>(d, 0));
    losses[i] = static_cast<double>(std::max<Real>(-d, 0));
  }
  const Series ag = wilder(gains, 1, n), al = wilder(losses, 1, n);
  Series out = none(close.size());
  for (std::size_t i = n; i < close.size(); ++i) {
    // Handles a zero average loss apart from the division: 100 if there were gains, 50 if nothing
    // moved. Otherwise gains of 3 against losses of 1 give 100 - 100 / 4 = 75.
    if (al[i] == 0) out[i] = ag[i] > 0 ? 100 : 50;
    else out[i] = static_cast<double>(100 - 100 / (1 + Real(ag[i]) / al[i]));
  }
  return out;
}

Series stoch_k(const CandleList& bars, std::size_t k, std::size_t smooth) {
  Series raw = none(bars.size());
  for (std::size_t i = k - 1; i < bars.size(); ++i) {
    const Real hh = highest_high(bars, i, k), ll = lowest_low(bars, i, k);
    // A window without range has no position to measure, so it counts as the middle.
    raw[i] = hh > ll ? static_cast<double>(100 * (bars[i].close - ll) / (hh - ll)) : 50.0;
  }
  Series out = none(bars.size());
  // The first smoothing window must begin at the first raw value, bar k - 1. With k = 14 and
  // smooth = 3 that makes bar 15 the first result.
  for (std::size_t i = k + smooth - 2; i < bars.size(); ++i) out[i] = static_cast<double>(window_mean(raw, i, smooth));
  return out;
}

Series willr(const CandleList& bars, std::size_t n) {
  Series out = none(bars.size());
  for (std::size_t i = n - 1; i < bars.size(); ++i) {
    const Real hh = highest_high(bars, i, n), ll = lowest_low(bars, i, n);
    out[i] = hh > ll ? static_cast<double>(-100 * (hh - bars[i].close) / (hh - ll)) : -50.0;
  }
  return out;
}

Series cci(const CandleList& bars, std::size_t n) {
  Series tp(bars.size());
  for (std::size_t i = 0; i < bars.size(); ++i)
    tp[i] = static_cast<double>((Real(bars[i].high) + bars[i].low + bars[i].close) / 3);
  Series out = none(bars.size());
  for (std::size_t i = n - 1; i < bars.size(); ++i) {
    const Real m = window_mean(tp, i, n);
    Real md = 0;
    for (std::size_t j = i + 1 - n; j <= i; ++j) md += std::fabs(tp[j] - m);
    md /= n;
    // A window of equal prices has no deviation and stays NaN. For typical prices 1, 2, 3 the mean
    // deviation is 2/3, so the last bar gives 1 / (0.015 * 2/3) = 100.
    if (md > 0) out[i] = static_cast<double>((tp[i] - m) / (Real(0.015L) * md));
  }
  return out;
}

Series mom(const Series& close, std::size_t n) {
  Series out = none(close.size());
  for (std::size_t i = n; i < close.size(); ++i) out[i] = static_cast<double>(Real(close[i]) - close[i - n]);
  return out;
}

Series roc(const Series& close, std::size_t n) {
  Series out = none(close.size());
  // A zero base would divide by zero, so that bar stays NaN.
  for (std::size_t i = n; i < close.size(); ++i)
    if (close[i - n] != 0) out[i] = static_cast<double>(100 * (Real(close[i]) - close[i - n]) / close[i - n]);
  return out;
}

Series atr(const CandleList& bars, std::size_t n) { return wilder(true_ranges(bars), 0, n); }

Adx adx(const CandleList& bars, std::size_t n) {
  const std::size_t len = bars.size();
  Series pdm(len, 0.0), mdm(len, 0.0);
  for (std::size_t i = 1; i < len; ++i) {
    const Real up = Real(bars[i].high) - bars[i - 1].high;
    const Real down = Real(bars[i - 1].low) - bars[i].low;
    // At most one side counts per bar, and equal moves count for neither: up 3 and down 1 give +DM
    // 3 and -DM 0.
    if (up > down && up > 0) pdm[i] = static_cast<double>(up);
    if (down > up && down > 0) mdm[i] = static_cast<double>(down);
  }
  const Series tr = wilder(true_ranges(bars), 0, n);
  // Bar 0 enters the seed as a zero move, which keeps both averages on the same bars as the true
  // range average.
  const Series sp = wilder(pdm, 0, n), sm = wilder(mdm, 0, n);
  Adx out{none(len), none(len), none(len)};
  Series dx(len, kNone);
  std::size_t first_dx = len;
  for (std::size_t i = n - 1; i < len; ++i) {
    if (!(tr[i] > 0)) continue;
    const Real p = 100 * Real(sp[i]) / tr[i], m = 100 * Real(sm[i]) / tr[i];
    out.plus_di[i] = static_cast<double>(p);
    out.minus_di[i] = static_cast<double>(m);
    if (p + m > 0) {
      dx[i] = static_cast<double>(100 * std::fabs(p - m) / (p + m));
      first_dx = std::min(first_dx, i);
    }
  }
  // DX exists only from first_dx on, so its smoothing is seeded there: n = 14 and first_dx = 13
  // put the first ADX at bar 26. wilder skips no gaps, so this relies on DX being present at each
  // later bar.
  if (first_dx < len) out.adx = wilder(dx, first_dx, n);
  return out;
}

namespace {

// 100 * (n - bars since the extreme) / n over the last n + 1 bars; the most recent of
// equal extremes counts.
template <class Better>
Series aroon(const CandleList& bars, std::size_t n, double Candle::*field, Better better) {
  Series out = none(bars.size());
  for (std::size_t i = n; i < bars.size(); ++i) {
    std::size_t since = 0;
    // Walks from the newest bar to older ones, so a strict comparison keeps the most recent of
    // equal extremes.
    for (std::size_t back = 1; back <= n; ++back)
      if (better(bars[i - back].*field, bars[i - since].*field)) since = back;
    out[i] = static_cast<double>(Real(100) * (n - since) / n);
  }
  return out;
}

}  // namespace

Series aroon_up(const CandleList& bars, std::size_t n) {
  return aroon(bars, n, &Candle::high, [](double a, double b) { return a > b; });
}
Series aroon_down(const CandleList& bars, std::size_t n) {
  return aroon(bars, n, &Candle::low, [](double a, double b) { return a < b; });
}

// Needs at least one bar. The first bar's volume is not counted, and an unchanged close repeats
// the previous total.
Series obv(const CandleList& bars) {
  Series out(bars.size());
  Real v = 0;
  out[0] = 0;
  for (std::size_t i = 1; i < bars.size(); ++i) {
    if (bars[i].close > bars[i - 1].close) v += bars[i].volume;
    if (bars[i].close < bars[i - 1].close) v -= bars[i].volume;
    out[i] = static_cast<double>(v);
  }
  return out;
}

Series ad(const CandleList& bars) {
  Series out(bars.size());
  Real acc = 0;
  for (std::size_t i = 0; i < bars.size(); ++i) {
    const Candle& b = bars[i];
    // A close at 9.5 in a range of 8 to 10 with volume 100 adds (1.5 - 0.5) / 2 * 100 = 50. A bar
    // without range leaves the sum as it was.
    if (b.high > b.low) acc += ((Real(b.close) - b.low) - (Real(b.high) - b.close)) / (Real(b.high) - b.low) * b.volume;
    out[i] = static_cast<double>(acc);
  }
  return out;
}

Series mfi(const CandleList& bars, std::size_t n) {
  std::vector<Real> tp(bars.size());
  for (std::size_t i = 0; i < bars.size(); ++i) tp[i] = (Real(bars[i].high) + bars[i].low + bars[i].close) / 3;
  Series out = none(bars.size());
  // Each bar in the window is compared with the one before it, so n + 1 bars are needed and the
  // first result is at bar n.
  for (std::size_t i = n; i < bars.size(); ++i) {
    Real pos = 0, neg = 0;
    for (std::size_t j = i + 1 - n; j <= i; ++j) {
      if (tp[j] > tp[j - 1]) pos += tp[j] * bars[j].volume;
      if (tp[j] < tp[j - 1]) neg += tp[j] * bars[j].volume;
    }
    // No negative flow gives 100, even if no typical price in the window changed.
    out[i] = neg == 0 ? 100.0 : static_cast<double>(100 - 100 / (1 + pos / neg));
  }
  return out;
}

// Both averages start at the first close, so dif, dea and hist are all 0 at bar 0. The histogram
// is twice the distance between dif and dea. The input must not be empty, because ema reads its
// first element.
Macd macd(const Series& close, std::size_t fast, std::size_t slow, std::size_t signal) {
  const Series f = ema(close, fast), s = ema(close, slow);
  Macd m;
  for (std::size_t i = 0; i < close.size(); ++i) m.dif.push_back(static_cast<double>(Real(f[i]) - s[i]));
  m.dea = ema(m.dif, signal);
  for (std::size_t i = 0; i < close.size(); ++i) m.hist.push_back(static_cast<double>(2 * (Real(m.dif[i]) - m.dea[i])));
  return m;
}

}  // namespace quorvel::indicators::reference
