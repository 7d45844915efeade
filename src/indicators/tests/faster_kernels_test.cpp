// Every kernel that runs several windows or bars at once against its version from before
// (previous_kernels.*), bit for bit, on bars with NaN stretches, flat stretches and zero
// volumes, at every number of windows from 1 to 70: so 1 to 5 windows past each edge of
// the batches of 8, 16 and 32 windows, and short tails; with each build of the kernels
// this processor runs (AVX-512, AVX2, the x86-64 baseline).

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>

#include "indicators/averages.hpp"
#include "indicators/bands_channels.hpp"
#include "indicators/elementwise.hpp"
#include "indicators/histogram_oscillators.hpp"
#include "indicators/kind_registry.hpp"
#include "indicators/line_oscillators.hpp"
#include "indicators/ma_overlays.hpp"
#include "indicators/ranges.hpp"
#include "indicators/simd.hpp"
#include "indicators/squeeze_volatility.hpp"
#include "indicators/tests/previous_kernels.hpp"
#include "indicators/volume_trend.hpp"
#include "indicators/window_stats.hpp"

using namespace quorvel;
using namespace quorvel::indicators;

namespace {

// A random walk in cents with every 37th bar's prices missing (and a longer gap), flat
// stretches of 12 bars where open = high = low = close, zero volumes in stretches and a
// missing volume now and then.
CandleList awkward_bars(std::size_t n) {
  CandleList out;
  // A fixed seed gives the same bars on each run, so a failing bar number can be looked up again.
  // The state must not be 0, because the shifts and xors below would then yield 0 for ever.
  std::uint64_t s = 0x2545f4914f6cdd1dull;
  const auto uniform = [&] {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    // The upper 53 bits times 2^-53 give a double from 0 up to but not including 1, without
    // rounding.
    return static_cast<double>(s >> 11) * (1.0 / 9007199254740992.0);
  };
  double price = 50;
  for (std::size_t i = 0; i < n; ++i) {
    Candle c;
    c.time = 1'600'000'000 + static_cast<std::int64_t>(i) * 60;
    // Each step moves the price by at most 1.5 percent, and the floor of 1 keeps the walk from
    // shrinking to prices that round to zero cents.
    price = std::max(1.0, price * (1 + (uniform() - 0.5) * 0.03));
    c.open = std::round(price * (1 + (uniform() - 0.5) * 0.01) * 100) / 100;
    c.close = std::round(price * 100) / 100;
    c.high = std::round(std::max(c.open, c.close) * (1 + uniform() * 0.01) * 100) / 100;
    c.low = std::round(std::min(c.open, c.close) * (1 - uniform() * 0.01) * 100) / 100;
    c.volume = std::round(uniform() * 5000) * 100;
    // The flat stretches must be written before the gaps below, so that a gap can fall inside one:
    // bar 73 is flat (73 % 53 = 20) and also loses its close (73 % 37 = 36).
    if (i % 53 >= 20 && i % 53 < 32) c.open = c.high = c.low = c.close = std::round(price * 100) / 100;
    if (i % 41 >= 5 && i % 41 < 11) c.volume = 0;
    // Comes after the zeros and wins over them: bar 7 lies in a zero stretch (7 % 41 = 7) but ends
    // up with a missing volume.
    if (i % 59 == 7) c.volume = NAN;
    // Only the close goes missing here. Highs and lows have cycles of their own, 43 and 47, so the
    // columns have their gaps at different bars: the first ones are at 36, 42 and 46.
    if (i % 37 == 36 || (i >= 150 && i < 158)) c.close = NAN;
    if (i % 43 == 42) c.high = NAN;
    if (i % 47 == 46) c.low = NAN;
    out.push_back(c);
  }
  return out;
}

// Comparing bytes tells +0 from -0, which == would not. Two NaNs count as equal whatever their
// payload.
bool same(double a, double b) {
  return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof a) == 0;  // NaN's sign unseen
}

// A failed ASSERT leaves only this function, not the test that called it. Tests that loop over
// many cases therefore ask HasFatalFailure afterwards and return themselves.
void expect_same(const Values& got, const Values& want, const std::string& what) {
  ASSERT_EQ(got.size(), want.size()) << what;
  for (std::size_t i = 0; i < want.size(); ++i)
    ASSERT_TRUE(same(got[i], want[i])) << what << " at bar " << i << ": " << got[i] << " vs " << want[i];
}

// The values (or prices) with each gap filled by the value before it (leading gaps stay):
// kernels that carry a chain, or that run faster without gaps, take those runs in full.
Values without_gaps(ValuesView v) {
  // Going forward lets a gap of any length fill up, since each bar copies one that is already
  // filled: NaN, 3, NaN, NaN becomes NaN, 3, 3, 3.
  Values out(v.begin(), v.end());
  for (std::size_t i = 1; i < out.size(); ++i)
    if (std::isnan(out[i])) out[i] = out[i - 1];
  return out;
}

// Only the three price columns are filled, and volumes keep their NaN and zero stretches. Each
// column is filled by itself, so a filled high can lie below the close of its bar.
PriceColumns without_gaps(const PriceColumns& c) {
  PriceColumns out = c;
  out.closes = without_gaps(c.closes);
  out.highs = without_gaps(c.highs);
  out.lows = without_gaps(c.lows);
  return out;
}

// Lines one after another, for kernels of several lines.
Values joined(const std::vector<Values>& lines) {
  // A mismatch is reported by its index in the joined array, so divide by the length of a line to
  // find the line: with three lines of 100 bars, index 205 is bar 5 of the third.
  Values out;
  for (const Values& l : lines) out.insert(out.end(), l.begin(), l.end());
  return out;
}

// The periods of the kernels of several lines: four lengths around n, a period of 1 and
// the longest last but one.
std::vector<Period> periods_around(Period n) { return {n, 2 * n + 1, 1, 3 * n, n + 2}; }

// One separate pass per period, in the order of the periods, which is the order the lines of
// sma_each must come back in.
std::vector<Values> previous_smas(ValuesView v, const std::vector<Period>& periods) {
  std::vector<Values> out;
  for (const Period p : periods) out.push_back(previous::sma(v, p));
  return out;
}

// bias_percent as the sum of its parts: the previous sma, then the ratio.
Values previous_bias(ValuesView closes, Period n) {
  // Works in place on the average. A NaN average fails the comparison and gives NaN, as does one
  // of 1e-12 or less, so there is no division by zero. A close of 110 over an average of 100 gives
  // 10.
  Values avg = previous::sma(closes, n);
  for (std::size_t i = 0; i < avg.size(); ++i) avg[i] = avg[i] > 1e-12 ? ((closes[i] - avg[i]) / avg[i]) * 100.0 : kNaN;
  return avg;
}

// Both averages are taken of the same median prices. NaN passes through the subtraction, so the
// line starts where the longer average does.
Values previous_ao(const PriceColumns& c, Period fast, Period slow) {
  const Values mp = median_price(c);
  Values a = previous::sma(mp, fast);
  const Values b = previous::sma(mp, slow);
  for (std::size_t i = 0; i < a.size(); ++i) a[i] -= b[i];
  return a;
}

// The averages' kinds as the sums of their parts: the previous averages, then the
// element-wise steps. Each line of the closes with gaps, then of the closes without.
Values previous_macd(ValuesView closes, Period fast, Period slow, Period signal) {
  // dif starts as the fast average and has the slow one taken off in place; only then may the
  // signal average be run over it. The histogram is twice the distance: dif 3 and dea 2.5 give 1.
  Values dif = previous::ema(closes, fast);
  const Values es = previous::ema(closes, slow);
  for (std::size_t i = 0; i < dif.size(); ++i) dif[i] -= es[i];
  const Values dea = previous::ema(dif, signal);
  Values hist(dif.size());
  for (std::size_t i = 0; i < dif.size(); ++i) hist[i] = (dif[i] - dea[i]) * 2.0;
  return joined({dif, dea, hist});
}

// ppo_line takes the slow average first and the fast one second. The histogram is NaN unless both
// line and signal are finite, so an infinity in either doesn't reach it.
Values previous_ppo(ValuesView closes, Period fast, Period slow, Period signal) {
  const Values ppo = ppo_line(previous::ema(closes, slow), previous::ema(closes, fast));
  const Values sig = previous::ema(ppo, signal);
  Values hist(ppo.size());
  for (std::size_t i = 0; i < ppo.size(); ++i)
    hist[i] = std::isfinite(ppo[i]) && std::isfinite(sig[i]) ? ppo[i] - sig[i] : kNaN;
  return joined({ppo, sig, hist});
}

// Each average runs over the one before it: e1 of the closes, e2 of e1 and the third of e2.
Values previous_tema(ValuesView closes, Period n) {
  const Values e1 = previous::ema(closes, n), e2 = previous::ema(e1, n);
  return tema_combine(e1, e2, previous::ema(e2, n));
}

// The width of the bands comes from the smma of the true range, while the middle is an ema of the
// closes. The lines are joined as upper, middle, lower, and the kernel's side of the pair has to
// join them the same way.
Values previous_keltner(const PriceColumns& c, Period n, double mult) {
  const Values mid = previous::ema(c.closes, n), atr = previous::smma(previous::true_range(c), n);
  return joined({band_upper(mid, mult, atr), mid, band_lower(mid, mult, atr)});
}

// f of the bars, then of the bars with their gaps filled.
template <class F>
Values with_and_without_gaps(const PriceColumns& c, F f) {
  // The result is twice as long as one call's, the run with gaps first. Both sides of a pair must
  // go through this helper or neither, or the lengths differ.
  return joined({f(c), f(without_gaps(c))});
}

// The values with a warm-up: the first `lead` of them missing (and the one after
// infinite, for kernels that pass over non-finite values).
Values with_warm_up(ValuesView v, std::size_t lead, bool then_inf = true) {
  Values out(v.begin(), v.end());
  // then_inf counts as 1 or 0 in the bound. With a lead of 3 the result starts NaN, NaN, NaN,
  // infinity and goes on with v[4]; without the infinity it goes on with v[3].
  for (std::size_t i = 0; i < lead + then_inf && i < out.size(); ++i) out[i] = i < lead ? kNaN : kInf;
  return out;
}

// Builds the momentum's input as the close less the mean of two middles, that of the
// highest-lowest range and the average close. With a highest of 12, a lowest of 8, an average of
// 11 and a close of 12, the middles are 10 and 11, their mean is 10.5 and the input is 1.5.
Values previous_squeeze(const PriceColumns& c, Period bb, Period kc) {
  const Values basis = previous::sma(c.closes, bb), dev = previous::rolling_stdev(c.closes, bb);
  const Values kc_mid = previous::sma(c.closes, kc), range_ma = previous::sma(previous::true_range(c), kc);
  const Values hh = previous::window_highest(c.highs, kc), ll = previous::window_lowest(c.lows, kc);
  Values src = nan_values(c.size());
  // Bars before the first full window keep their NaN, so the regression over src has its first
  // value another kc - 1 bars later.
  for (std::size_t i = kc - 1; i < c.size(); ++i)
    if (!std::isnan(kc_mid[i])) src[i] = c.closes[i] - ((hh[i] + ll[i]) / 2.0 + kc_mid[i]) / 2.0;
  return joined({basis, dev, kc_mid, range_ma, previous::linreg_values(src, kc)});
}

Values previous_vix_fix(const PriceColumns& c, Period lookback, Period bb) {
  const Values hc = previous::window_highest(c.closes, lookback);
  Values wvf = nan_values(c.size());
  // The test is false both for a NaN and for a highest close of 0, so such bars stay NaN and
  // nothing is divided by zero. A highest close of 50 and a low of 45 give 10.
  for (std::size_t i = lookback - 1; i < c.size(); ++i)
    if (hc[i] > 0) wvf[i] = (hc[i] - c.lows[i]) / hc[i] * 100.0;
  return joined({wvf, previous::sma(wvf, bb), previous::rolling_stdev(wvf, bb)});
}

// The bars with one bar past the middle without a true range (its high and low missing),
// the closes as they were.
PriceColumns with_range_gap(const PriceColumns& c) {
  PriceColumns out = c;
  // For 70 bars this is bar 36. With one or two bars k falls past the end and the copy stays
  // unchanged, which the check below allows for.
  const std::size_t k = out.size() / 2 + 1;
  if (k < out.size()) out.highs[k] = out.lows[k] = kNaN;
  return out;
}

// Bars whose highs and lows all sit at one price while the closes move: true ranges
// above 0 in windows without a range.
PriceColumns without_range(const PriceColumns& c) {
  // The range of each bar is 0, but a true range also looks at the previous close: after a close
  // of 52 it is 2. The sum of true ranges is then positive over a highest-lowest distance of 0.
  PriceColumns out = c;
  for (std::size_t i = 0; i < out.size(); ++i) out.highs[i] = out.lows[i] = 50.0;
  return out;
}

// Points as values: each line's count, then its times and values.
Values point_values(std::initializer_list<const SeriesPoints*> lines) {
  // The count in front of each line keeps two lines from being mistaken for one another when a
  // point moves between them. Times of about 1.6 billion seconds fit a double exactly, so the
  // conversion loses nothing.
  Values out;
  for (const SeriesPoints* l : lines) {
    out.push_back(static_cast<double>(l->size()));
    for (const SeriesPoint& p : *l) {
      out.push_back(static_cast<double>(p.time));
      out.push_back(p.value);
      out.push_back(static_cast<double>(p.color));
    }
  }
  return out;
}

// A kind's lines of points, run on the bars of the columns.
Values kind_points(const char* kind, const PriceColumns& c, IndicatorParams params) {
  // Turns the columns back into bars, because a kind takes both. That way changed columns, such as
  // those with filled gaps, reach the kind in both forms. The open is set to the close, not taken
  // from the original bars.
  CandleList bars(c.size());
  for (std::size_t i = 0; i < bars.size(); ++i) {
    bars[i].time = c.times[i];
    bars[i].high = c.highs[i];
    bars[i].low = c.lows[i];
    bars[i].open = bars[i].close = c.closes[i];
    bars[i].volume = c.volumes[i];
  }
  // Without this, each line the kind returned would add its count of 0, and the answer for no bars
  // would not be empty as NoBarsGiveEmptyLines expects.
  if (bars.empty()) return {};
  // The found kind is called without a check, so the name passed in must be a registered one.
  const SeriesList lines = find_kind(kind)(KindInput{bars, c, params, "#089981", "#f23645"});
  Values out;
  for (const IndicatorSeries& s : lines) {
    const Values v = point_values({&s.data});
    out.insert(out.end(), v.begin(), v.end());
  }
  return out;
}

// The up line comes first and the down line second, which must be the order in which the kind
// returns its series.
Values previous_supertrend(const PriceColumns& c, Period n, double mult) {
  const auto [up, down] = previous::supertrend_lines(c, n, mult);
  return point_values({&up, &down});
}

// The midlines of a few lengths around n, out of order, one twice, one longer than the bars.
std::vector<Values> midlines_now(const PriceColumns& c, Period n) {
  // Two calls, so that the lengths are grouped differently: for n = 14 they are 14, 43, 28, 14 and
  // then 28, 1000. In LongSeriesAsBefore the bars outnumber even 1000, and that length gives
  // values too.
  const Period p[] = {n, 3 * n + 1, 2 * n, n}, q[] = {2 * n, 1000};
  std::vector<Values> out = donchian_midlines(c.highs, c.lows, p);
  for (Values& v : donchian_midlines(c.highs, c.lows, q)) out.push_back(std::move(v));
  return out;
}

std::vector<Values> midlines_before(const PriceColumns& c, Period n) {
  std::vector<Values> out;
  // The same six lengths in the same order as the two calls of midlines_now, each from its own
  // pass over highs and lows. A length changed there has to change here.
  for (const Period p : {n, 3 * n + 1, 2 * n, n, 2 * n, Period{1000}}) {
    Values hh = previous::window_highest(c.highs, p);
    const Values ll = previous::window_lowest(c.lows, p);
    for (std::size_t i = 0; i < hh.size(); ++i) hh[i] = (hh[i] + ll[i]) * 0.5;
    out.push_back(std::move(hh));
  }
  return out;
}

// Closes at 0 for ten bars in every 29, where the highest close of short windows is 0.
PriceColumns with_zero_closes(const PriceColumns& c) {
  // A window of up to ten bars can lie wholly within the zeros, a longer one can't. Zeros also
  // replace missing closes: bar 36 (36 % 29 = 7) becomes 0, while bar 73 (73 % 29 = 15) stays
  // missing.
  PriceColumns out = c;
  for (std::size_t i = 0; i < out.size(); ++i)
    if (i % 29 < 10) out.closes[i] = 0;
  return out;
}

using Kernel = std::function<Values(const PriceColumns&, Period)>;

// One comparison: two functions that must give the same array for the same bars and period.
// Whatever one side joins, the other has to join in the same order.
struct Pair {
  const char* name;
  Kernel now, before;
  // Together with the offset this sets how many bars the shortest run has, so that the counts of 1
  // to 70 start at the longest window of the kernel. If it is too small the first runs see only
  // NaN; if it is too large the smallest numbers of windows go untested.
  int ends_after;  // the first value is at bar period * ends_after + offset (or 0)
  int offset;
};

}  // namespace

// The table that the tests below walk through. A new kernel needs a name, its two sides, and the
// multiple and offset of its first value. For ao the longer average has 2n + 3 bars, so it first
// ends at bar 2n + 2, which is the pair 2, 2.
std::vector<Pair> kernel_pairs() {
  return {
      {"sma", [](const PriceColumns& c, Period n) { return sma(c.closes, n); },
       [](const PriceColumns& c, Period n) { return previous::sma(c.closes, n); }, 1, -1},
      {"sma_each", [](const PriceColumns& c, Period n) { return joined(sma_each(c.closes, periods_around(n))); },
       [](const PriceColumns& c, Period n) { return joined(previous_smas(c.closes, periods_around(n))); }, 3, -1},
      {"sma_each, no gaps",
       [](const PriceColumns& c, Period n) { return joined(sma_each(without_gaps(c.closes), periods_around(n))); },
       [](const PriceColumns& c, Period n) { return joined(previous_smas(without_gaps(c.closes), periods_around(n))); },
       3, -1},
      {"bias_each",
       [](const PriceColumns& c, Period n) {
         // The filled closes come first and those with gaps second. The reference below lists its
         // six lines in that order, each with the periods n, 2n and 3n.
         const Values closes = without_gaps(c.closes);
         const Period p[] = {n, 2 * n, 3 * n};
         Values both = joined(bias_each(closes, p));
         const Values with_gaps = joined(bias_each(c.closes, p));
         both.insert(both.end(), with_gaps.begin(), with_gaps.end());
         return both;
       },
       [](const PriceColumns& c, Period n) {
         const Values closes = without_gaps(c.closes);
         return joined({previous_bias(closes, n), previous_bias(closes, 2 * n), previous_bias(closes, 3 * n),
                        previous_bias(c.closes, n), previous_bias(c.closes, 2 * n), previous_bias(c.closes, 3 * n)});
       },
       3, -1},
      {"ao", [](const PriceColumns& c, Period n) { return ao_values(c, n, 2 * n + 3); },
       [](const PriceColumns& c, Period n) { return previous_ao(c, n, 2 * n + 3); }, 2, 2},
      {"ao, no gaps", [](const PriceColumns& c, Period n) { return ao_values(without_gaps(c), n, 2 * n + 3); },
       [](const PriceColumns& c, Period n) { return previous_ao(without_gaps(c), n, 2 * n + 3); }, 2, 2},
      {"macd",
       [](const PriceColumns& c, Period n) {
         // The periods grow with n: for n = 14 the fast one is 14, the slow one 29 and the signal
         // 16. The reference must be given the same three.
         return with_and_without_gaps(c, [n](const PriceColumns& b) {
           const MacdLines m = macd_lines(b.closes, n, 2 * n + 1, n + 2);
           return joined({m.dif, m.dea, m.hist});
         });
       },
       [](const PriceColumns& c, Period n) {
         return with_and_without_gaps(
             c, [n](const PriceColumns& b) { return previous_macd(b.closes, n, 2 * n + 1, n + 2); });
       },
       0, 0},
      {"ppo",
       [](const PriceColumns& c, Period n) {
         // Uses the same three periods as macd above, with the lines joined as line, signal,
         // histogram to match previous_ppo.
         return with_and_without_gaps(c, [n](const PriceColumns& b) {
           const PpoLines p = ppo_lines(b.closes, n, 2 * n + 1, n + 2);
           return joined({p.ppo, p.signal, p.hist});
         });
       },
       [](const PriceColumns& c, Period n) {
         return with_and_without_gaps(
             c, [n](const PriceColumns& b) { return previous_ppo(b.closes, n, 2 * n + 1, n + 2); });
       },
       0, 0},
      {"dema",
       [](const PriceColumns& c, Period n) {
         return with_and_without_gaps(c, [n](const PriceColumns& b) { return dema_values(b.closes, n); });
       },
       [](const PriceColumns& c, Period n) {
         return with_and_without_gaps(c, [n](const PriceColumns& b) {
           // The first average is kept because it is needed twice: as the input of the second
           // average and again in the combination.
           const Values e = previous::ema(b.closes, n);
           return dema_combine(e, previous::ema(e, n));
         });
       },
       0, 0},
      {"tema",
       [](const PriceColumns& c, Period n) {
         return with_and_without_gaps(c, [n](const PriceColumns& b) { return tema_values(b.closes, n); });
       },
       [](const PriceColumns& c, Period n) {
         return with_and_without_gaps(c, [n](const PriceColumns& b) { return previous_tema(b.closes, n); });
       },
       0, 0},
      {"keltner",
       [](const PriceColumns& c, Period n) {
         // The multiplier of 1.5 is part of the comparison and appears on both sides. A change to
         // one alone fails the upper and lower lines but not the middle.
         return with_and_without_gaps(c, [n](const PriceColumns& b) {
           const BandLines k = keltner_channels(b, n, 1.5);
           return joined({k.upper, k.middle, k.lower});
         });
       },
       [](const PriceColumns& c, Period n) {
         return with_and_without_gaps(c, [n](const PriceColumns& b) { return previous_keltner(b, n, 1.5); });
       },
       1, -1},
      {"ema", [](const PriceColumns& c, Period n) { return ema(c.closes, n); },
       [](const PriceColumns& c, Period n) { return previous::ema(c.closes, n); }, 0, 0},
      {"smma", [](const PriceColumns& c, Period n) { return smma(c.closes, n); },
       [](const PriceColumns& c, Period n) { return previous::smma(c.closes, n); }, 1, -1},
      {"wma", [](const PriceColumns& c, Period n) { return wma(c.closes, n); },
       [](const PriceColumns& c, Period n) { return previous::wma(c.closes, n); }, 1, -1},
      {"rolling_stdev", [](const PriceColumns& c, Period n) { return rolling_stdev(c.closes, n); },
       [](const PriceColumns& c, Period n) { return previous::rolling_stdev(c.closes, n); }, 1, -1},
      {"window_highest", [](const PriceColumns& c, Period n) { return window_highest(c.highs, n); },
       [](const PriceColumns& c, Period n) { return previous::window_highest(c.highs, n); }, 1, -1},
      {"window_lowest", [](const PriceColumns& c, Period n) { return window_lowest(c.lows, n); },
       [](const PriceColumns& c, Period n) { return previous::window_lowest(c.lows, n); }, 1, -1},
      {"window_highest, no gaps",
       [](const PriceColumns& c, Period n) { return window_highest(without_gaps(c).highs, n); },
       [](const PriceColumns& c, Period n) { return previous::window_highest(without_gaps(c).highs, n); }, 1, -1},
      {"window_lowest, no gaps", [](const PriceColumns& c, Period n) { return window_lowest(without_gaps(c).lows, n); },
       [](const PriceColumns& c, Period n) { return previous::window_lowest(without_gaps(c).lows, n); }, 1, -1},
      {"donchian_midlines",
       [](const PriceColumns& c, Period n) {
         // The longest length that scales with n is 3n + 1, whose first full window ends at bar
         // 3n, hence the 3, 0 at the end of this entry.
         return with_and_without_gaps(c, [n](const PriceColumns& b) { return joined(midlines_now(b, n)); });
       },
       [](const PriceColumns& c, Period n) {
         return with_and_without_gaps(c, [n](const PriceColumns& b) { return joined(midlines_before(b, n)); });
       },
       3, 0},
      {"donchian_channels",
       [](const PriceColumns& c, Period n) {
         const BandLines b = donchian_channels(c, n);
         return joined({b.upper, b.middle, b.lower});
       },
       [](const PriceColumns& c, Period n) {
         const Values hh = previous::window_highest(c.highs, n), ll = previous::window_lowest(c.lows, n);
         // The middle gets an array of its own, since the highest and lowest are still needed
         // unchanged as the outer lines.
         Values mid(hh.size());
         for (std::size_t i = 0; i < mid.size(); ++i) mid[i] = (hh[i] + ll[i]) * 0.5;
         return joined({hh, mid, ll});
       },
       1, -1},
      {"linreg", [](const PriceColumns& c, Period n) { return linreg_values(c.closes, n + 1); },
       [](const PriceColumns& c, Period n) { return previous::linreg_values(c.closes, n + 1); }, 1, 0},
      {"linreg, no gaps", [](const PriceColumns& c, Period n) { return linreg_values(without_gaps(c.closes), n + 1); },
       [](const PriceColumns& c, Period n) { return previous::linreg_values(without_gaps(c.closes), n + 1); }, 1, 0},
      {"linreg, warm-up",
       [](const PriceColumns& c, Period n) { return linreg_values(with_warm_up(without_gaps(c.closes), n), n + 1); },
       [](const PriceColumns& c, Period n) {
         // For n = 14, bars 0 to 13 are NaN and bar 14 is infinite. The first window of 15 finite
         // values then runs from bar 15 to bar 29, which is 2n + 1 and gives the 2, 1 of this
         // entry.
         return previous::linreg_values(with_warm_up(without_gaps(c.closes), n), n + 1);
       },
       2, 1},
      {"sma_and_stdev",
       [](const PriceColumns& c, Period n) {
         // One run over three inputs: closes with gaps, closes without, and closes whose first n +
         // 1 values are NaN with no infinity after them. The reference takes the average and the
         // deviation in two separate passes.
         const auto both = [n](ValuesView v) {
           const MeanAndDeviation m = sma_and_stdev(v, n);
           return joined({m.mean, m.deviation});
         };
         const Values gapless = without_gaps(c.closes);
         return joined({both(c.closes), both(gapless), both(with_warm_up(gapless, n + 1, false))});
       },
       [](const PriceColumns& c, Period n) {
         const auto both = [n](ValuesView v) { return joined({previous::sma(v, n), previous::rolling_stdev(v, n)}); };
         const Values gapless = without_gaps(c.closes);
         return joined({both(c.closes), both(gapless), both(with_warm_up(gapless, n + 1, false))});
       },
       2, 1},
      {"squeeze",
       [](const PriceColumns& c, Period n) {
         return with_and_without_gaps(c, [n](const PriceColumns& b) {
           const auto parts = [&](const PriceColumns& d, Period bb, Period kc) {
             const SqueezeInputs s = squeeze_inputs(d, bb, kc);
             return joined({s.basis, s.dev, s.kc_mid, s.range_ma, s.momentum});
           };
           // Three cases: equal lengths, where the basis and the middle of the channel are the
           // same average of closes; different lengths; and equal lengths again with one true
           // range missing past the middle.
           return joined({parts(b, n + 1, n + 1), parts(b, n + 2, n + 1), parts(with_range_gap(b), n + 1, n + 1)});
         });
       },
       [](const PriceColumns& c, Period n) {
         return with_and_without_gaps(c, [n](const PriceColumns& b) {
           return joined({previous_squeeze(b, n + 1, n + 1), previous_squeeze(b, n + 2, n + 1),
                          previous_squeeze(with_range_gap(b), n + 1, n + 1)});
         });
       },
       2, 1},
      {"vix_fix",
       [](const PriceColumns& c, Period n) {
         return with_and_without_gaps(c, [n](const PriceColumns& b) {
           // The lookback is n + 1, so wvf starts at bar n, and its average and deviation over n
           // bars start at bar 2n - 1.
           const VixFixInputs v = vix_fix_inputs(b, n + 1, n);
           return joined({v.wvf, v.mid, v.sd});
         });
       },
       [](const PriceColumns& c, Period n) {
         return with_and_without_gaps(c, [n](const PriceColumns& b) { return previous_vix_fix(b, n + 1, n); });
       },
       2, 0},
      {"vix_fix, zero closes",
       [](const PriceColumns& c, Period n) {
         // Here a highest close of 0 leaves wvf NaN in the middle of the series, so the average
         // and deviation have to cope with gaps that come from the calculation, not from the bars.
         const VixFixInputs v = vix_fix_inputs(with_zero_closes(c), n + 1, n);
         return joined({v.wvf, v.mid, v.sd});
       },
       [](const PriceColumns& c, Period n) { return previous_vix_fix(with_zero_closes(c), n + 1, n); }, 2, 0},
      {"typical_price", [](const PriceColumns& c, Period) { return typical_price(c); },
       [](const PriceColumns& c, Period) { return previous::typical_price(c); }, 0, 0},
      {"true_range", [](const PriceColumns& c, Period) { return true_range(c); },
       [](const PriceColumns& c, Period) { return previous::true_range(c); }, 0, 0},
      {"true_range, no gaps", [](const PriceColumns& c, Period) { return true_range(without_gaps(c)); },
       [](const PriceColumns& c, Period) { return previous::true_range(without_gaps(c)); }, 0, 0},
      {"rsi", [](const PriceColumns& c, Period n) { return rsi_wilder(c.closes, n); },
       [](const PriceColumns& c, Period n) { return previous::rsi_wilder(c.closes, n); }, 1, 0},
      {"alma", [](const PriceColumns& c, Period n) { return alma_values(c.closes, n + 1, 0.85, 6); },
       [](const PriceColumns& c, Period n) { return previous::alma_values(c.closes, n + 1, 0.85, 6); }, 1, 0},
      {"kama", [](const PriceColumns& c, Period n) { return kama_values(c.closes, n, 2, 30); },
       [](const PriceColumns& c, Period n) { return previous::kama_values(c.closes, n, 2, 30); }, 1, 1},
      {"kama, no gaps", [](const PriceColumns& c, Period n) { return kama_values(without_gaps(c.closes), n, 2, 30); },
       [](const PriceColumns& c, Period n) { return previous::kama_values(without_gaps(c.closes), n, 2, 30); }, 1, 1},
      {"vwma", [](const PriceColumns& c, Period n) { return vwma_values(c, n); },
       [](const PriceColumns& c, Period n) { return previous::vwma_values(c, n); }, 1, -1},
      {"vwap", [](const PriceColumns& c, Period) { return vwap_values(c); },
       [](const PriceColumns& c, Period) { return previous::vwap_values(c); }, 0, 0},
      {"stoch_rsi k", [](const PriceColumns& c, Period n) { return stoch_rsi_lines(c.closes, n, n, 1, 1).first; },
       [](const PriceColumns& c, Period n) { return previous::stoch_rsi_lines(c.closes, n, n, 1, 1).first; }, 2, -1},
      {"stoch_rsi d", [](const PriceColumns& c, Period n) { return stoch_rsi_lines(c.closes, n, n, 3, 3).second; },
       [](const PriceColumns& c, Period n) { return previous::stoch_rsi_lines(c.closes, n, n, 3, 3).second; }, 2, 3},
      {"stoch_rsi d, no gaps",
       [](const PriceColumns& c, Period n) { return stoch_rsi_lines(without_gaps(c.closes), n, n, 3, 3).second; },
       [](const PriceColumns& c, Period n) {
         // The start adds up stage by stage: the RSI begins at bar n, its range over n values at
         // 2n - 1, and two smoothings of 3 add two bars each. That makes 2n + 3, the 2, 3 below.
         return previous::stoch_rsi_lines(without_gaps(c.closes), n, n, 3, 3).second;
       },
       2, 3},
      {"cci", [](const PriceColumns& c, Period n) { return cci_values(c, n); },
       [](const PriceColumns& c, Period n) { return previous::cci_values(c, n); }, 1, -1},
      {"cci, no gaps", [](const PriceColumns& c, Period n) { return cci_values(without_gaps(c), n); },
       [](const PriceColumns& c, Period n) { return previous::cci_values(without_gaps(c), n); }, 1, -1},
      {"mom", [](const PriceColumns& c, Period n) { return mom_values(c.closes, n); },
       [](const PriceColumns& c, Period n) { return previous::mom_values(c.closes, n); }, 1, 0},
      {"roc", [](const PriceColumns& c, Period n) { return roc_values(c.closes, n); },
       [](const PriceColumns& c, Period n) { return previous::roc_values(c.closes, n); }, 1, 0},
      {"uo", [](const PriceColumns& c, Period n) { return uo_values(c, n, 2 * n, 4 * n); },
       [](const PriceColumns& c, Period n) { return previous::uo_values(c, n, 2 * n, 4 * n); }, 4, 0},
      {"uo, periods out of order", [](const PriceColumns& c, Period n) { return uo_values(c, 3 * n, n, n + 1); },
       [](const PriceColumns& c, Period n) { return previous::uo_values(c, 3 * n, n, n + 1); }, 3, 0},
      {"uo, equal periods", [](const PriceColumns& c, Period n) { return uo_values(c, n, n, 2 * n); },
       [](const PriceColumns& c, Period n) { return previous::uo_values(c, n, n, 2 * n); }, 2, 0},
      {"aroon up", [](const PriceColumns& c, Period n) { return aroon_lines(c, n).up; },
       [](const PriceColumns& c, Period n) { return previous::aroon_lines(c, n).up; }, 1, 0},
      {"aroon down", [](const PriceColumns& c, Period n) { return aroon_lines(c, n).down; },
       [](const PriceColumns& c, Period n) { return previous::aroon_lines(c, n).down; }, 1, 0},
      {"obv", [](const PriceColumns& c, Period) { return obv_values(c); },
       [](const PriceColumns& c, Period) { return previous::obv_values(c); }, 0, 0},
      {"ad", [](const PriceColumns& c, Period) { return ad_values(c); },
       [](const PriceColumns& c, Period) { return previous::ad_values(c); }, 0, 0},
      {"cmf", [](const PriceColumns& c, Period n) { return cmf_values(c, n); },
       [](const PriceColumns& c, Period n) { return previous::cmf_values(c, n); }, 1, -1},
      {"mfi", [](const PriceColumns& c, Period n) { return mfi_values(c, n); },
       [](const PriceColumns& c, Period n) { return previous::mfi_values(c, n); }, 1, 0},
      {"mfi, no gaps", [](const PriceColumns& c, Period n) { return mfi_values(without_gaps(c), n); },
       [](const PriceColumns& c, Period n) { return previous::mfi_values(without_gaps(c), n); }, 1, 0},
      {"vr", [](const PriceColumns& c, Period n) { return vr_lines(c, n, 3).vr; },
       [](const PriceColumns& c, Period n) { return previous::vr_lines(c, n, 3).vr; }, 1, 0},
      {"mavr", [](const PriceColumns& c, Period n) { return vr_lines(c, n, 3).mavr; },
       [](const PriceColumns& c, Period n) { return previous::vr_lines(c, n, 3).mavr; }, 1, 2},
      {"adx", [](const PriceColumns& c, Period n) { return adx_lines(c, n).adx; },
       [](const PriceColumns& c, Period n) { return previous::adx_lines(c, n).adx; }, 2, -2},
      {"+di", [](const PriceColumns& c, Period n) { return adx_lines(c, n).plus_di; },
       [](const PriceColumns& c, Period n) { return previous::adx_lines(c, n).plus_di; }, 1, -1},
      {"-di", [](const PriceColumns& c, Period n) { return adx_lines(c, n).minus_di; },
       [](const PriceColumns& c, Period n) { return previous::adx_lines(c, n).minus_di; }, 1, -1},
      {"supertrend",
       [](const PriceColumns& c, Period n) {
         return with_and_without_gaps(c, [n](const PriceColumns& b) {
           // This pair goes through the whole kind, so points, times and colours are compared and
           // not just values. The small multiplier sets the bands close to the price, where the
           // trend flips more readily than with wide ones.
           return kind_points("SUPERTREND", b, {{"period", static_cast<double>(n)}, {"mult", 0.5}});
         });
       },
       [](const PriceColumns& c, Period n) {
         return with_and_without_gaps(c, [n](const PriceColumns& b) { return previous_supertrend(b, n, 0.5); });
       },
       1, -1},
      {"chop", [](const PriceColumns& c, Period n) { return chop_values(c, n + 1); },
       [](const PriceColumns& c, Period n) { return previous::chop_values(c, n + 1); }, 1, 0},
      {"chop, no range", [](const PriceColumns& c, Period n) { return chop_values(without_range(c), n + 1); },
       [](const PriceColumns& c, Period n) { return previous::chop_values(without_range(c), n + 1); }, 1, 0},
  };
}

// Runs each pair on growing prefixes of one series. The work multiplies out to instruction sets
// times periods times kernels times 70 lengths.
TEST(FasterKernels, BitForBitAsBefore) {
  // Must cover the longest run: uo with a period of 4n starts at bar 132 for n = 33, and 70
  // windows from there need 202 bars.
  const CandleList all = awkward_bars(420);
  const std::vector<Pair> kernels = kernel_pairs();

  for (const simd::Isa isa : {simd::Isa::baseline, simd::Isa::avx2, simd::Isa::avx512}) {
    // Compares the enumerators as numbers, so it relies on their being declared from the weakest
    // instruction set to the strongest.
    if (static_cast<int>(isa) > static_cast<int>(simd::best_isa())) continue;  // not on this processor
    // Has to be a named variable: an unnamed temporary would be gone at the end of the statement,
    // before a kernel had run.
    const simd::ScopedIsa use(isa);
    for (const Period n : {1, 2, 3, 5, 14, 20, 33}) {
      for (const auto& k : kernels) {
        // For sma with n = 14 this is 13, so one window takes 14 bars and 70 windows take 83. For
        // a period of 1 it is 0, and the shortest run has a single bar.
        const long first = std::max<long>(0, static_cast<long>(n) * k.ends_after + k.offset);
        for (std::size_t windows = 1; windows <= 70; ++windows) {
          // The runs are prefixes of the same bars, so a run one window longer differs from the
          // last only by the bar added at its end.
          const CandleList bars(all.begin(), all.begin() + static_cast<long>(first + windows));
          const PriceColumns cols(bars);
          expect_same(k.now(cols, n), k.before(cols, n),
                      std::string(k.name) + " n = " + std::to_string(n) + ", " + std::to_string(windows) +
                          " windows, instruction set " + std::to_string(static_cast<int>(isa)));
          // Stops at the first difference; otherwise the longer prefixes, which contain the same
          // bars, would report it over and over.
          if (::testing::Test::HasFatalFailure()) return;
        }
      }
    }
  }
}

// Carried averages side by side in one pass, against the previous sma and ema: an average
// with its own average, and several averages of one input, on a walk without gaps (the one
// pass), with a warm-up of NaN, with a gap or infinities after it (sma again), and at the
// lengths where a window just fits or just fails.
TEST(FasterKernels, CarriedAveragesInOnePassAsSma) {
  const CandleList bars = awkward_bars(120);
  const PriceColumns cols(bars);
  // The first missing high is at bar 42, so the bars 0 to 41 are the longest start without a gap.
  // The lengths 42 and 43 below are chosen around this size.
  Values walk(cols.highs.begin(), cols.highs.begin() + 42);  // no gap in the first 42 highs
  Values warm_up = walk, gap = walk, inf = walk, inf_out = walk;
  for (std::size_t i = 0; i < 4; ++i) warm_up[i] = kNaN;
  // Copied only after the warm-up has been written, so it has the four missing values at the front
  // as well as the gap at 30.
  Values warm_up_and_gap = warm_up;
  gap[30] = warm_up_and_gap[30] = kNaN;
  inf[25] = kInf;
  inf_out[12] = -kInf;  // leaves the windows again: a NaN from -inf - -inf
  // Holds references to the arrays above, which therefore have to outlive the loops.
  const struct {
    const char* name;
    const Values& v;
  } inputs[] = {{"walk", walk}, {"warm-up", warm_up},    {"gap", gap}, {"warm-up and gap", warm_up_and_gap},
                {"inf", inf},   {"inf leaving", inf_out}};
  // With 42 values, a period of 42 fits once and 43 not at all; after the warm-up of four only 38
  // are left, so 38 fits and 39 fails. The sets also have a period of 0, a single line, unsorted
  // periods and nine lines at once.
  const std::vector<Period> period_sets[] = {{5, 10, 20, 60}, {1}, {42, 43, 0, 2, 41}, {3, 7, 1, 20, 38, 39, 2, 4, 9}};
  for (const auto& in : inputs) {
    for (const Period n : {1, 2, 3, 7, 20, 38, 39, 42, 43})
      for (const Period m : {1, 2, 3, 5, 4, 20})
        for (const std::size_t len : {in.v.size(), n + m - 2, n + m - 1, n + m + 3, std::size_t{0}}) {
          // The average of the average has its first value at bar n + m - 2. For n = 3 and m = 2
          // that is bar 3, so n + m - 2 = 3 bars are one too few and n + m - 1 = 4 are just
          // enough. The cap is needed because 43 + 20 exceeds the 42 values there are.
          const ValuesView v = ValuesView(in.v).first(std::min(len, in.v.size()));
          const auto [a, b] = sma_and_its_sma(v, n, m);
          const Values want_a = previous::sma(v, n);
          const std::string what = std::string(in.name) + " n = " + std::to_string(n) + " m = " + std::to_string(m) +
                                   " len = " + std::to_string(v.size());
          expect_same(a, want_a, what);
          // The second average is checked against one taken of the reference, not of the result a,
          // so an error in the first can't hide one in the second.
          expect_same(b, previous::sma(want_a, m), what);
          if (::testing::Test::HasFatalFailure()) return;
        }
    for (const auto& periods : period_sets)
      for (const std::size_t len : {in.v.size(), std::size_t{20}, std::size_t{1}, std::size_t{0}}) {
        const ValuesView v = ValuesView(in.v).first(std::min(len, in.v.size()));
        const std::vector<Values> sma_lines = sma_each(v, periods), ema_lines = ema_each(v, periods);
        // Checked before the loop below indexes both vectors by period. A missing line ends the
        // test here and isn't read past the end.
        ASSERT_EQ(sma_lines.size(), periods.size());
        ASSERT_EQ(ema_lines.size(), periods.size());
        for (std::size_t j = 0; j < periods.size(); ++j) {
          const std::string what =
              std::string(in.name) + " line " + std::to_string(j) + " len = " + std::to_string(v.size());
          expect_same(sma_lines[j], previous::sma(v, periods[j]), "sma " + what);
          expect_same(ema_lines[j], previous::ema(v, periods[j]), "ema " + what);
          // The single ema is compared as well, so the one-line and many-line forms are held to
          // the same reference and thereby to each other.
          expect_same(ema(v, periods[j]), previous::ema(v, periods[j]), "one ema " + what);
        }
        if (::testing::Test::HasFatalFailure()) return;
      }
  }
}

TEST(FasterKernels, PointsAsBefore) {
  const CandleList bars = awkward_bars(420);
  const PriceColumns cols(bars);
  for (const simd::Isa isa : {simd::Isa::baseline, simd::Isa::avx2, simd::Isa::avx512})
    for (std::size_t len = 0; len <= 70; ++len) {
      const simd::ScopedIsa use(isa);
      const std::span<const Candle> some(bars.data(), len);
      // The values keep their full 420 entries while the times are cut to len, so the number of
      // points is bounded by the times. The three inputs are prices with gaps, an average whose
      // gaps are wider, and deviations.
      for (const Values& v : {cols.closes, sma(cols.closes, 3), rolling_stdev(cols.highs, 2)}) {
        const SeriesPoints got = series_points(std::span(cols.times).first(len), v),
                           want = previous::series_points(some, v);
        // The form that takes bars in place of times is only checked for its number of points.
        ASSERT_EQ(series_points(some, v).size(), want.size());
        ASSERT_EQ(got.size(), want.size()) << len;
        for (std::size_t i = 0; i < got.size(); ++i) {
          ASSERT_EQ(got[i].time, want[i].time);
          // A value that rounds to zero is +0 from round4, whatever the sign before.
          ASSERT_TRUE(same(got[i].value, want[i].value + 0.0)) << got[i].value << " vs " << want[i].value;
          ASSERT_EQ(got[i].color, want[i].color);
        }
      }
    }
}

// Window extremes and AROON's picks where only the rules for ties, signed zeros,
// infinities and NaN tell the answers apart.
TEST(FasterKernels, ExtremesOfTiesZerosAndNaN) {
  // Ten entries but only seven different values: both zeros and 1 appear twice, so ties, and ties
  // between +0 and -0, are common even in short windows.
  const double few[] = {0.0, -0.0, 1.0, -1.0, kInf, -kInf, kNaN, 1.0, 0.0, -0.0};
  std::uint64_t s = 99;
  for (int round = 0; round < 300; ++round) {
    // Lengths run from 1 to 60, each of them five times in the 300 rounds.
    const std::size_t len = 1 + static_cast<std::size_t>(round % 60);
    CandleList bars(len);
    for (auto& b : bars) {
      // A linear congruential step modulo 2^64, whose low bits repeat after short cycles. The
      // picks below therefore use bits from 33 and from 45 upwards.
      s = s * 6364136223846793005ull + 1442695040888963407ull;
      b.high = few[(s >> 33) % 10];
      // Drawn apart from the high, so a low may lie above it. The kernels called here look at the
      // columns one at a time or by position, and the comparison holds for such bars too.
      b.low = few[(s >> 45) % 10];
    }
    const PriceColumns cols(bars);
    // The periods sit at and next to 4, 8, 16 and 49. In rounds with fewer bars than the period no
    // window is full, and both sides have to agree on that as well.
    for (const Period n : {1, 2, 3, 4, 5, 7, 8, 9, 16, 17, 48, 49, 50}) {
      for (const simd::Isa isa : {simd::Isa::baseline, simd::Isa::avx2, simd::Isa::avx512}) {
        if (static_cast<int>(isa) > static_cast<int>(simd::best_isa())) continue;
        const simd::ScopedIsa use(isa);
        const std::string what = "len " + std::to_string(len) + " n " + std::to_string(n);
        expect_same(window_highest(cols.highs, n), previous::window_highest(cols.highs, n), "highest " + what);
        expect_same(window_lowest(cols.lows, n), previous::window_lowest(cols.lows, n), "lowest " + what);
        // AROON depends on which bar holds the extreme and not on its value, so a tie resolved
        // towards the other bar shows up here while window_highest may still agree.
        expect_same(aroon_lines(cols, n).up, previous::aroon_lines(cols, n).up, "aroon up " + what);
        expect_same(aroon_lines(cols, n).down, previous::aroon_lines(cols, n).down, "aroon down " + what);
        if (::testing::Test::HasFatalFailure()) return;
      }
    }
  }
}

// Series longer than the kernels' blocks (AROON's 256 windows, RSI's 512 bars, UO's 1,024), so
// that every block edge is crossed with the state carried over it.
TEST(FasterKernels, LongSeriesAsBefore) {
  // Far more than the 202 bars of the prefix test, and run once per kernel at full length, since
  // the number of windows past a batch edge is covered there.
  const CandleList bars = awkward_bars(5000);
  const PriceColumns cols(bars);
  for (const simd::Isa isa : {simd::Isa::baseline, simd::Isa::avx2, simd::Isa::avx512}) {
    if (static_cast<int>(isa) > static_cast<int>(simd::best_isa())) continue;
    const simd::ScopedIsa use(isa);
    // A period of 1500 is itself longer than the blocks. uo with 4n = 6000 then has no full window
    // in 5000 bars, while the entry with 3n = 4500 still has.
    for (const Period n : {1, 14, 33, 1500})
      for (const auto& k : kernel_pairs()) {
        expect_same(k.now(cols, n), k.before(cols, n), std::string(k.name) + " n = " + std::to_string(n));
        if (::testing::Test::HasFatalFailure()) return;
      }
  }
}

// Every kernel of many windows or bars answers empty lines for no bars, with every build.
TEST(FasterKernels, NoBarsGiveEmptyLines) {
  const CandleList none;
  const PriceColumns cols(none);
  for (const simd::Isa isa : {simd::Isa::baseline, simd::Isa::avx2, simd::Isa::avx512}) {
    if (static_cast<int>(isa) > static_cast<int>(simd::best_isa())) continue;
    const simd::ScopedIsa use(isa);
    for (const Period n : {1, 14})
      for (const auto& k : kernel_pairs()) EXPECT_EQ(k.now(cols, n).size(), 0u) << k.name << " n = " << n;
  }
}

// TRIX a bar at a time against its three averages of whole arrays, with closes that make
// the averages infinite and then NaN (a period of 1 multiplies infinity by 0).
TEST(FasterKernels, TrixAsThreeAverages) {
  CandleList bars = awkward_bars(300);
  // Set after the bars are made, and far enough in that the averages have run over ordinary closes
  // first.
  bars[200].close = INFINITY;
  bars[230].close = -INFINITY;
  bars[231].close = 0;
  const PriceColumns cols(bars);
  // With 300 bars, the lengths 299, 300 and 400 are just below, at and beyond the size of the
  // series.
  for (const Period n : {1, 2, 15, 299, 300, 400}) {
    const Values e3 = ema(ema(ema(log_clamped(cols.closes), n), n), n);
    // The first bar has no bar before it to differ from, so it stays NaN and the loop starts at 1.
    // A rise of 0.001 in the smoothed logarithm gives 10.
    Values want = nan_values(e3.size());
    for (std::size_t i = 1; i < e3.size(); ++i) want[i] = (e3[i] - e3[i - 1]) * 10000.0;
    expect_same(trix_values(cols.closes, n), want, "trix n = " + std::to_string(n));
  }
  const PriceColumns few(CandleList(bars.begin(), bars.begin() + 1));
  // One bar gives one NaN, not an empty line: the answer keeps the length of its input. The same
  // goes for a period of 0 in the next line.
  expect_same(trix_values(few.closes, 3), nan_values(1), "trix of one bar");
  expect_same(trix_values(few.closes, 0), nan_values(1), "trix n = 0");
}

// Bollinger bands in one pass against their parts: the average, the deviations and the
// element-wise band kernels; on closes with gaps, on closes without any (where the
// average is carried beside the deviations) and with one gap at the very end, at 1 to 70
// windows past each batch edge.
TEST(FasterKernels, BollingerBandsAsTheirParts) {
  const CandleList bars = awkward_bars(3000);
  const PriceColumns cols(bars);
  // Bar 0 has a close, so no leading gap is left and this copy has no NaN at all.
  const Values gapless = without_gaps(cols.closes);
  Values gap_at_end = gapless;
  gap_at_end.back() = kNaN;
  // The closes are references on purpose: the address comparison further down recognises the array
  // with the gap at its end, which a copy would defeat.
  const struct {
    const char* name;
    const Values& closes;
  } inputs[] = {{"gaps", cols.closes}, {"no gap", gapless}, {"gap at the end", gap_at_end}};
  // The parts are the current sma and rolling_stdev, which BitForBitAsBefore compares with their
  // previous versions. The middle is compared first, since an error in it would also move the two
  // bands.
  const auto check = [&](ValuesView closes, Period n, double mult, const std::string& what) {
    const BandLines b = bollinger_bands(closes, n, mult);
    const Values mid = sma(closes, n), sd = rolling_stdev(closes, n);
    expect_same(b.middle, mid, "middle " + what);
    expect_same(b.upper, band_upper(mid, mult, sd), "upper " + what);
    expect_same(b.lower, band_lower(mid, mult, sd), "lower " + what);
  };
  for (const simd::Isa isa : {simd::Isa::baseline, simd::Isa::avx2, simd::Isa::avx512}) {
    if (static_cast<int>(isa) > static_cast<int>(simd::best_isa())) continue;
    const simd::ScopedIsa use(isa);
    for (const auto& in : inputs) {
      // On 3000 closes the last three periods leave two windows, one and none. A negative
      // multiplier puts the upper band below the middle, and 0 lays both bands on it wherever the
      // deviation is finite.
      for (const Period n : {1, 2, 20, 2999, 3000, 3001})
        for (const double mult : {2.0, -1.5, 0.0, 1e6}) {
          check(in.closes, n, mult,
                std::string(in.name) + " n = " + std::to_string(n) + ", mult " + std::to_string(mult));
          if (::testing::Test::HasFatalFailure()) return;
        }
      for (const Period n : {1, 3, 20})
        for (std::size_t windows = 1; windows <= 70; ++windows) {
          // n - 1 + windows closes have exactly that many full windows: for n = 20 one window
          // takes 20 closes and 70 take 89.
          Values some(in.closes.begin(), in.closes.begin() + static_cast<long>(n - 1 + windows));
          // Cutting the prefix drops the gap at bar 2999, so the shorter copy gets one at its own
          // end. With a single window that gap lies inside it, and no band has a value.
          if (&in.closes == &gap_at_end) some.back() = kNaN;
          check(some, n, 2.0,
                std::string(in.name) + " n = " + std::to_string(n) + ", " + std::to_string(windows) + " windows");
          if (::testing::Test::HasFatalFailure()) return;
        }
    }
  }
}
