// The kernels as they were before they ran several windows or bars at once (see the
// header), copied unchanged apart from the namespace.

#include "indicators/tests/previous_kernels.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <vector>

#include "indicators/window_stats.hpp"

namespace quorvel::indicators::previous {

// One step at a time of smma: step(v) answers the average after v, or NaN.
class WilderAverage {
public:
  explicit WilderAverage(Period n) : n_(n), r_(1.0 / static_cast<double>(n)), q_(1.0 - r_) {}
  double step(double v) {
    if (std::isnan(v)) return kNaN;
    if (seen_ < n_) {
      sum_ += v;
      if (++seen_ < n_) return kNaN;
      avg_ = sum_ / static_cast<double>(n_);
      return avg_;
    }
    avg_ = (avg_ * q_) + (v * r_);
    return avg_;
  }

private:
  Period n_;
  double r_, q_;
  Period seen_ = 0;
  double sum_ = 0, avg_ = kNaN;
};

// A value that is NaN never replaces the kept one.
struct KeepHighest {
  static bool replaces(double x, double kept) { return x >= kept; }
  static bool strictly_better(double x, double kept) { return x > kept; }
};
struct KeepLowest {
  static bool replaces(double x, double kept) { return x <= kept; }
  static bool strictly_better(double x, double kept) { return x < kept; }
};

// For windows of at most `window` elements, pushed before the old ones are dropped: at
// most window + 1 indices are held at a time, in a ring.
template <class Keep>
class MonotonicWindow {
public:
  MonotonicWindow(std::span<const double> v, std::size_t window)
      : v_(v), idx_(std::bit_ceil(std::min(window, v.size()) + 2)), mask_(idx_.size() - 1) {}

  void push(std::size_t j) {
    const double x = v_[j];
    if (std::isnan(x)) return;
    while (tail_ > head_ && Keep::replaces(x, v_[at(tail_ - 1)])) --tail_;
    idx_[tail_++ & mask_] = j;
  }
  // Forgets the elements before index `first`.
  void drop_before(std::size_t first) {
    while (head_ < tail_ && at(head_) < first) ++head_;
  }
  bool empty() const { return head_ == tail_; }
  std::size_t best_index() const { return at(head_); }
  double best() const { return v_[at(head_)]; }

private:
  std::size_t at(std::size_t k) const { return idx_[k & mask_]; }
  std::span<const double> v_;
  ScratchVector<std::size_t> idx_;
  std::size_t mask_;
  std::size_t head_ = 0, tail_ = 0;  // counters; positions in the ring are masked
};

template <class F>
Values map_index(std::size_t len, F f) {
  Values out(len);
  for (std::size_t i = 0; i < len; ++i) out[i] = f(i);
  return out;
}

Values typical_price(const PriceColumns& b) {
  return map_index(b.size(), [&](std::size_t i) { return ((b.highs[i] + b.lows[i]) + b.closes[i]) / 3.0; });
}

Values ema(ValuesView values, Period n) {
  const std::size_t len = values.size();
  Values out = nan_values(len);
  if (n == 0) return out;
  const double alpha = 2.0 / (static_cast<double>(n) + 1.0);
  const double beta = 1.0 - alpha;
  double prev = kNaN;
  for (std::size_t i = 0; i < len; ++i) {
    const double v = values[i];
    if (std::isnan(v)) continue;
    prev = std::isnan(prev) ? v : (beta * prev) + (alpha * v);
    out[i] = prev;
  }
  return out;
}

template <std::size_t Lanes = 4, class Init, class Add, class Emit>
void sum_windows(std::size_t first_end, std::size_t len, std::size_t n, Init init, Add add, Emit emit) {
  using Acc = decltype(init(first_end));
  std::size_t i = first_end;
  for (; i + Lanes <= len; i += Lanes) {
    Acc a[Lanes];
    for (std::size_t l = 0; l < Lanes; ++l) a[l] = init(i + l);
    const std::size_t s = i + 1 - n;
    for (std::size_t k = 0; k < n; ++k)
      for (std::size_t l = 0; l < Lanes; ++l) add(a[l], s + k + l, k);
    for (std::size_t l = 0; l < Lanes; ++l) emit(i + l, a[l]);
  }
  for (; i < len; ++i) {
    Acc a = init(i);
    const std::size_t s = i + 1 - n;
    for (std::size_t k = 0; k < n; ++k) add(a, s + k, k);
    emit(i, a);
  }
}

Values sma(ValuesView values, Period n) {
  const std::size_t len = values.size();
  Values out = nan_values(len);
  if (window_too_long(n, len)) return out;
  const double nd = static_cast<double>(n);
  double sum = 0;
  std::size_t missing = 0;
  for (std::size_t i = 0; i < len; ++i) {
    const double v = values[i];
    if (std::isnan(v)) ++missing;
    else sum += v;
    if (i >= n) {
      const double old = values[i - n];
      if (std::isnan(old)) --missing;
      else sum -= old;
    }
    if (i >= n - 1 && missing == 0) out[i] = sum / nd;
  }
  return out;
}

Values smma(ValuesView values, Period n) {
  const std::size_t len = values.size();
  Values out = nan_values(len);
  if (window_too_long(n, len)) return out;
  WilderAverage avg(n);
  for (std::size_t i = 0; i < len; ++i) out[i] = avg.step(values[i]);
  return out;
}

Values wma(ValuesView values, Period n) {
  const std::size_t len = values.size();
  Values out = nan_values(len);
  if (window_too_long(n, len)) return out;
  const double d = static_cast<double>(n * (n + 1) / 2);
  // NaN in a window makes its sum NaN, which is the answer for such a window.
  previous::sum_windows(
      n - 1, len, n, [](std::size_t) { return 0.0; },
      [&](double& acc, std::size_t j, std::size_t k) { acc += static_cast<double>(k + 1) * values[j]; },
      [&](std::size_t i, double acc) { out[i] = acc / d; });
  return out;
}

Values rolling_stdev(ValuesView values, Period n) {
  const std::size_t len = values.size();
  Values out = nan_values(len);
  if (window_too_long(n, len)) return out;
  const double nd = static_cast<double>(n);
  // First pass: the window means (kept in out); second: the squared deviations.
  // NaN anywhere in a window makes both passes NaN.
  previous::sum_windows(
      n - 1, len, n, [](std::size_t) { return 0.0; },
      [&](double& acc, std::size_t j, std::size_t) { acc += values[j]; },
      [&](std::size_t i, double acc) { out[i] = acc / nd; });
  struct Acc {
    double mean, sum;
  };
  previous::sum_windows(
      n - 1, len, n,
      [&](std::size_t i) {
        return Acc{out[i], 0.0};
      },
      [&](Acc& a, std::size_t j, std::size_t) {
        const double d = values[j] - a.mean;
        a.sum += d * d;
      },
      [&](std::size_t i, const Acc& a) { out[i] = std::sqrt(a.sum / nd); });
  return out;
}

template <class Keep>
Values window_extreme(ValuesView values, Period n, double none) {
  const std::size_t len = values.size();
  Values out = nan_values(len);
  if (window_too_long(n, len)) return out;
  Values suffix(len);
  for (std::size_t b = 0; b < len; b += n) {
    const std::size_t e = std::min<std::size_t>(b + n, len);
    double cur = none;
    for (std::size_t i = b; i < e; ++i) {
      cur = Keep::replaces(values[i], cur) ? values[i] : cur;
      out[i] = cur;  // prefix
    }
    cur = none;
    for (std::size_t i = e; i-- > b;) {
      cur = Keep::strictly_better(values[i], cur) ? values[i] : cur;
      suffix[i] = cur;
    }
  }
  for (std::size_t i = len; i-- > n - 1;) {
    const double later = out[i], earlier = suffix[i + 1 - n];
    out[i] = Keep::replaces(later, earlier) ? later : earlier;
  }
  for (std::size_t i = 0; i + 1 < n; ++i) out[i] = kNaN;
  return out;
}

Values window_highest(ValuesView values, Period n) { return window_extreme<KeepHighest>(values, n, -kInf); }
Values window_lowest(ValuesView values, Period n) { return window_extreme<KeepLowest>(values, n, kInf); }

struct LinregConstants {
  double n, sx, sxx, den;
};

LinregConstants linreg_constants(Period n) {
  LinregConstants c{static_cast<double>(n), 0, 0, 0};
  for (Period x = 0; x < n; ++x) {
    const double xd = static_cast<double>(x);
    c.sx += xd;
    c.sxx += xd * xd;
  }
  c.den = c.n * c.sxx - c.sx * c.sx;
  return c;
}

double linreg_finish(const LinregConstants& c, double sy, double sxy) {
  if (!(std::fabs(c.den) > 1e-12)) return kNaN;
  const double slope = (c.n * sxy - c.sx * sy) / c.den;
  return (sy - slope * c.sx) / c.n + slope * (c.n - 1.0);
}

Values linreg_values(ValuesView values, Period n) {
  const std::size_t len = values.size();
  Values out = nan_values(len);
  if (window_too_long(n, len)) return out;
  const LinregConstants c = linreg_constants(n);
  // Non-finite values in each window, counted as the window slides.
  std::vector<unsigned char> bad(len, 0);
  std::size_t non_finite = 0;
  for (std::size_t i = 0; i < len; ++i) {
    non_finite += !std::isfinite(values[i]);
    if (i >= n) non_finite -= !std::isfinite(values[i - n]);
    bad[i] = non_finite != 0;
  }
  struct Acc {
    double sy, sxy;
  };
  previous::sum_windows(
      n - 1, len, n,
      [](std::size_t) {
        return Acc{0.0, 0.0};
      },
      [&](Acc& a, std::size_t j, std::size_t k) {
        a.sy += values[j];
        a.sxy += static_cast<double>(k) * values[j];
      },
      [&](std::size_t i, const Acc& a) { out[i] = bad[i] ? kNaN : linreg_finish(c, a.sy, a.sxy); });
  return out;
}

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

double volume_weight(double v) { return v > 1.0 ? v : 1.0; }

Values alma_values(ValuesView closes, Period w, double offset, double sigma) {
  const std::size_t len = closes.size();
  Values out = nan_values(len);
  if (window_too_long(w, len)) return out;  // before any per-window allocation
  const double m = offset * static_cast<double>(w - 1);
  const double s = static_cast<double>(w) / sigma;
  Values weights(w);
  double total = 0;
  for (Period k = 0; k < w; ++k) {
    const double d = static_cast<double>(k) - m;
    weights[k] = std::exp((-d * d) / ((s + s) * s));
    total += weights[k];
  }
  previous::sum_windows(
      w - 1, len, w, [](std::size_t) { return 0.0; },
      [&](double& acc, std::size_t j, std::size_t k) { acc += closes[j] * weights[k]; },
      [&](std::size_t i, double acc) { out[i] = acc / total; });
  return out;
}

Values kama_values(ValuesView closes, Period n, Period fast, Period slow) {
  const std::size_t len = closes.size();
  Values out = nan_values(len);
  if (len <= n) return out;
  const double fast_sc = 2.0 / (static_cast<double>(fast) + 1.0);
  const double slow_sc = 2.0 / (static_cast<double>(slow) + 1.0);
  // Volatility of the window ending at i: sum of |close[j] - close[j-1]| over its n
  // steps, oldest first, afresh per window.
  Values steps(len, 0.0);
  for (std::size_t j = 1; j < len; ++j) steps[j] = std::fabs(closes[j] - closes[j - 1]);
  Values volatility(len, kNaN);
  if (n + 1 < len)
    previous::sum_windows(
        n + 1, len, n, [](std::size_t) { return 0.0; },
        [&](double& acc, std::size_t j, std::size_t) { acc += steps[j]; },
        [&](std::size_t i, double acc) { volatility[i] = acc; });
  out[n] = closes[n];
  for (std::size_t i = n + 1; i < len; ++i) {
    const double change = closes[i] - closes[i - n];
    const double vol = volatility[i];
    const double er = vol > 1e-12 ? std::fabs(change) / vol : 0.0;
    double sc = er * (fast_sc - slow_sc) + slow_sc;
    sc = sc * sc;
    out[i] = out[i - 1] + sc * (closes[i] - out[i - 1]);
  }
  return out;
}

Values vwma_values(const PriceColumns& bars, Period n) {
  const std::size_t len = bars.size();
  Values out = nan_values(len);
  if (window_too_long(n, len)) return out;
  struct Acc {
    double pv, v;
  };
  previous::sum_windows(
      n - 1, len, n,
      [](std::size_t) {
        return Acc{0.0, 0.0};
      },
      [&](Acc& a, std::size_t j, std::size_t) {
        const double w = volume_weight(bars.volumes[j]);
        a.pv += bars.closes[j] * w;
        a.v += w;
      },
      [&](std::size_t i, const Acc& a) { out[i] = a.pv / a.v; });
  return out;
}

Values vwap_values(const PriceColumns& bars) {
  const std::size_t len = bars.size();
  Values out(len);
  double pv = 0, v = 0;
  for (std::size_t i = 0; i < len; ++i) {
    const double tp = ((bars.highs[i] + bars.lows[i]) + bars.closes[i]) / 3.0;
    const double w = volume_weight(bars.volumes[i]);
    pv += tp * w;
    v += w;
    out[i] = pv / v;
  }
  return out;
}

double stochastic_position(double x, double hi, double lo) { return hi > lo ? ((x - lo) / (hi - lo)) * 100.0 : 50.0; }

TwoLines stoch_rsi_lines(ValuesView closes, Period rsi_period, Period stoch_period, Period k, Period d) {
  const Values r = previous::rsi_wilder(closes, rsi_period);
  const std::size_t len = r.size();
  Values raw = nan_values(len);
  if (!window_too_long(stoch_period, len)) {
    const Values hi = previous::window_highest(r, stoch_period);
    const Values lo = previous::window_lowest(r, stoch_period);
    std::size_t missing = 0;  // NaN values of r in the window
    for (std::size_t i = 0; i < len; ++i) {
      missing += std::isnan(r[i]);
      if (i >= stoch_period) missing -= std::isnan(r[i - stoch_period]);
      if (i + 1 < stoch_period || missing != 0) continue;
      // An RSI that is flat in exact arithmetic still wobbles in its last bits.
      const bool flat = !spread_above_noise(hi[i] - lo[i], std::max(std::fabs(hi[i]), std::fabs(lo[i])));
      raw[i] = flat ? 50.0 : stochastic_position(r[i], hi[i], lo[i]);
    }
  }
  Values sk = previous::sma(raw, k);
  Values sd = previous::sma(sk, d);
  return {std::move(sk), std::move(sd)};
}

Values cci_values(const PriceColumns& bars, Period n) {
  const Values tp = previous::typical_price(bars);
  Values ma = previous::sma(tp, n);
  const std::size_t len = tp.size();
  if (window_too_long(n, len)) return ma;  // all NaN
  const double nd = static_cast<double>(n);
  struct Acc {
    double mean, sum, scale;
  };
  // sum_abs_deviation of each window against this bar's average, side by side, and the
  // window's largest magnitude; emit overwrites ma[i] only after init(i) has read it.
  // The carried average of a flat window keeps a residue, so a mean deviation within
  // rounding noise of the window's scale gives no value.
  previous::sum_windows(
      n - 1, len, n,
      [&](std::size_t i) {
        return Acc{ma[i], 0.0, 0.0};
      },
      [&](Acc& a, std::size_t j, std::size_t) {
        a.sum += std::fabs(tp[j] - a.mean);
        a.scale = std::max(a.scale, std::fabs(tp[j]));
      },
      [&](std::size_t i, const Acc& a) {
        const double md = a.sum / nd;
        ma[i] = spread_above_noise(md, a.scale) ? (tp[i] - a.mean) / (0.015 * md) : kNaN;
      });
  return ma;
}

Values mom_values(ValuesView closes, Period n) {
  const std::size_t len = closes.size();
  Values out = nan_values(len);
  for (std::size_t i = n; i < len; ++i) out[i] = closes[i] - closes[i - n];
  return out;
}

Values roc_values(ValuesView closes, Period n) {
  const std::size_t len = closes.size();
  Values out = nan_values(len);
  for (std::size_t i = n; i < len; ++i) {
    const double prev = closes[i - n];
    if (prev != 0) out[i] = ((closes[i] - prev) / prev) * 100.0;
  }
  return out;
}

Values uo_values(const PriceColumns& bars, Period p1, Period p2, Period p3) {
  const std::size_t len = bars.size();
  Values out = nan_values(len);
  const Period longest = std::max({p1, p2, p3});
  if (longest >= len) return out;
  Values bp(len, 0.0), tr(len, 0.0);
  for (std::size_t i = 1; i < len; ++i) {
    const double pc = bars.closes[i - 1];
    const double tl = nan_min(bars.lows[i], pc);
    const double th = nan_max(bars.highs[i], pc);
    bp[i] = bars.closes[i] - tl;
    const double range = th - tl;
    tr[i] = range >= 1e-12 ? range : 1e-12;
  }
  // a_p: sum of bp / sum of tr over the p bars ending at each bar from `longest` on.
  const auto average = [&](Period p) {
    Values a(len, kNaN);
    struct Acc {
      double bp, tr;
    };
    previous::sum_windows(
        longest, len, p,
        [](std::size_t) {
          return Acc{0.0, 0.0};
        },
        [&](Acc& acc, std::size_t j, std::size_t) {
          acc.bp += bp[j];
          acc.tr += tr[j];
        },
        [&](std::size_t i, const Acc& acc) { a[i] = acc.bp / acc.tr; });
    return a;
  };
  const Values a1 = average(p1), a2 = average(p2), a3 = average(p3);
  for (std::size_t i = longest; i < len; ++i) out[i] = (a3[i] + (2.0 * a2[i] + 4.0 * a1[i])) * 100.0 / 7.0;
  return out;
}

double money_flow_volume(const PriceColumns& b, std::size_t i) {
  const double h = b.highs[i], l = b.lows[i], c = b.closes[i];
  const double range = h - l;
  return range > 0 ? ((c - l) - (h - c)) / range * b.volumes[i] : 0.0;
}

template <class Keep>
Values aroon_line(ValuesView v, Period n) {
  const std::size_t len = v.size();
  Values out = nan_values(len);
  if (n >= len) return out;
  const double nd = static_cast<double>(n);
  MonotonicWindow<Keep> w(v, n + 1);
  for (std::size_t i = 0; i < n; ++i) w.push(i);
  for (std::size_t i = n; i < len; ++i) {
    w.push(i);
    const std::size_t first = i - n;
    w.drop_before(first);
    const std::size_t pos = std::isnan(v[first]) ? 0 : w.best_index() - first;
    out[i] = (static_cast<double>(pos) / nd) * 100.0;
  }
  return out;
}

AroonLines aroon_lines(const PriceColumns& bars, Period n) {
  return {aroon_line<KeepHighest>(bars.highs, n), aroon_line<KeepLowest>(bars.lows, n)};
}

Values obv_values(const PriceColumns& bars) {
  const std::size_t len = bars.size();
  Values out(len);
  if (len == 0) return out;
  out[0] = 0;
  for (std::size_t i = 1; i < len; ++i) {
    const double c = bars.closes[i], pc = bars.closes[i - 1];
    out[i] = c > pc ? out[i - 1] + bars.volumes[i] : c < pc ? out[i - 1] - bars.volumes[i] : out[i - 1];
  }
  return out;
}

Values ad_values(const PriceColumns& bars) {
  Values out(bars.size());
  double acc = 0;
  for (std::size_t i = 0; i < bars.size(); ++i) {
    if (bars.highs[i] - bars.lows[i] > 0) acc += money_flow_volume(bars, i);
    out[i] = acc;
  }
  return out;
}

Values cmf_values(const PriceColumns& bars, Period n) {
  const std::size_t len = bars.size();
  Values out = nan_values(len);
  if (window_too_long(n, len)) return out;
  // Adding the 0 of a bar without range changes no sum that starts at +0.
  Values flow(len);
  for (std::size_t i = 0; i < len; ++i) flow[i] = money_flow_volume(bars, i);
  struct Acc {
    double volume, flow;
  };
  previous::sum_windows(
      n - 1, len, n,
      [](std::size_t) {
        return Acc{0.0, 0.0};
      },
      [&](Acc& a, std::size_t j, std::size_t) {
        a.volume += bars.volumes[j];
        a.flow += flow[j];
      },
      [&](std::size_t i, const Acc& a) { out[i] = a.volume > 0 ? a.flow / a.volume : kNaN; });
  return out;
}

Values mfi_values(const PriceColumns& bars, Period n) {
  const std::size_t len = bars.size();
  Values out = nan_values(len);
  if (n >= len) return out;
  const Values tp = previous::typical_price(bars);
  Values pos(len, 0.0), neg(len, 0.0);
  for (std::size_t j = 1; j < len; ++j) {
    const double flow = bars.volumes[j] * tp[j];
    if (tp[j] > tp[j - 1]) pos[j] = flow;
    else if (tp[j] < tp[j - 1]) neg[j] = flow;
  }
  struct Acc {
    double pos, neg;
  };
  previous::sum_windows(
      n, len, n,
      [](std::size_t) {
        return Acc{0.0, 0.0};
      },
      [&](Acc& a, std::size_t j, std::size_t) {
        a.pos += pos[j];
        a.neg += neg[j];
      },
      [&](std::size_t i, const Acc& a) { out[i] = a.neg == 0 ? 100.0 : 100.0 - 100.0 / (1.0 + a.pos / a.neg); });
  return out;
}

VrLines vr_lines(const PriceColumns& bars, Period n, Period ma) {
  const std::size_t len = bars.size();
  Values vr = nan_values(len);
  if (n < len) {
    Values up(len, 0.0), down(len, 0.0), flat(len, 0.0);
    for (std::size_t j = 1; j < len; ++j) {
      const double c = bars.closes[j], pc = bars.closes[j - 1];
      (c > pc ? up : c < pc ? down : flat)[j] = bars.volumes[j];
    }
    struct Acc {
      double up, down, flat;
    };
    previous::sum_windows(
        n, len, n,
        [](std::size_t) {
          return Acc{0.0, 0.0, 0.0};
        },
        [&](Acc& a, std::size_t j, std::size_t) {
          a.up += up[j];
          a.down += down[j];
          a.flat += flat[j];
        },
        [&](std::size_t i, const Acc& a) {
          const double d = a.down + a.flat / 2.0;
          vr[i] = d > 1e-12 ? (a.up + a.flat / 2.0) / d * 100.0 : kNaN;
        });
  }
  Values mavr = previous::sma(vr, ma);
  return {std::move(vr), std::move(mavr)};
}

AdxLines adx_lines(const PriceColumns& bars, Period n) {
  const std::size_t len = bars.size();
  Values plus_dm(len, 0.0), minus_dm(len, 0.0);
  for (std::size_t i = 1; i < len; ++i) {
    const double up = bars.highs[i] - bars.highs[i - 1];
    const double down = bars.lows[i - 1] - bars.lows[i];
    if (up > 0 && up > down) plus_dm[i] = up;
    if (down > up && down > 0) minus_dm[i] = down;
  }
  const Values atr = previous::smma(previous::true_range(bars), n);
  AdxLines out{nan_values(len), previous::smma(plus_dm, n), previous::smma(minus_dm, n)};
  Values dx = nan_values(len);
  for (std::size_t i = 0; i < len; ++i) {
    if (!(atr[i] > 0)) {
      out.plus_di[i] = out.minus_di[i] = kNaN;
      continue;
    }
    const double p = out.plus_di[i] * 100.0 / atr[i];
    const double m = out.minus_di[i] * 100.0 / atr[i];
    out.plus_di[i] = p;
    out.minus_di[i] = m;
    if (p + m > 0) dx[i] = std::fabs(p - m) * 100.0 / (p + m);
  }
  out.adx = previous::smma(dx, n);
  return out;
}

Values chop_values(const PriceColumns& bars, Period n) {
  const std::size_t len = bars.size();
  Values out = nan_values(len);
  if (window_too_long(n, len)) return out;
  const Values tr = previous::true_range(bars);
  const Values hh = previous::window_highest(bars.highs, n);
  const Values ll = previous::window_lowest(bars.lows, n);
  const double log_n = std::log10(static_cast<double>(n));
  previous::sum_windows(
      n - 1, len, n, [](std::size_t) { return 0.0; }, [&](double& s, std::size_t j, std::size_t) { s += tr[j]; },
      [&](std::size_t i, double s) {
        if (s > 0 && hh[i] > ll[i]) out[i] = 100.0 * std::log10(s / (hh[i] - ll[i])) / log_n;
      });
  return out;
}

SeriesPoints series_points(std::span<const Candle> candles, std::span<const double> values) {
  const std::size_t n = std::min(candles.size(), values.size());
  SeriesPoints out(n);
  SeriesPoint* p = out.data();
  for (std::size_t i = 0; i < n; ++i) {
    const double v = values[i];
    *p = SeriesPoint{candles[i].time, round4(v), kNoPointColor};
    p += std::isfinite(v);  // a point is kept only for a finite value
  }
  out.resize(static_cast<std::size_t>(p - out.data()));
  return out;
}

std::pair<SeriesPoints, SeriesPoints> supertrend_lines(const PriceColumns& b, Period p, double m) {
  const Values atr = previous::smma(previous::true_range(b), p);
  SeriesPoints up_line, down_line;
  bool up = true;
  double fu_prev = kNaN, fl_prev = kNaN;
  for (std::size_t i = 0; i < b.size(); ++i) {
    if (std::isnan(atr[i])) {
      fu_prev = fl_prev = kNaN;
      continue;
    }
    const double mid = (b.highs[i] + b.lows[i]) / 2.0;
    const double bu = mid + m * atr[i], bl = mid - m * atr[i];
    double fu = bu, fl = bl;
    if (i > 0 && !std::isnan(fu_prev)) {
      const double pc = b.closes[i - 1];
      fu = bu < fu_prev || pc > fu_prev ? bu : fu_prev;
      fl = bl > fl_prev || pc < fl_prev ? bl : fl_prev;
    }
    if (i > 0) {
      if (up && b.closes[i] < fl) up = false;
      else if (!up && b.closes[i] > fu) up = true;
    }
    if (up) up_line.push_back(SeriesPoint{b.times[i], fl, kNoPointColor});
    else down_line.push_back(SeriesPoint{b.times[i], fu, kNoPointColor});
    fu_prev = fu;
    fl_prev = fl;
  }
  return {std::move(up_line), std::move(down_line)};
}

}  // namespace quorvel::indicators::previous
