/*
 * Builds a volume profile: picks the candles in the time range, finds their price span, cuts it
 * into equal rows and spreads each candle's weight over the rows it overlaps. The filled rows then
 * give the point of control, from which the value area grows outwards. The order matters, since
 * both of these read the finished row totals. A range without usable prices ends the work early
 * with no profile.
 */
#include "drawing_analytics/volume_profile.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "drawing_analytics/candle_range.hpp"

namespace quorvel {
namespace {

constexpr double kTiny = 1e-12;
constexpr double kTieTolerance = 1e-9;
constexpr double kValueAreaShare = 0.7;

// floor((p - lo) / step) clamped to the rows; not a number gives row 0.
std::size_t row_of(double p, double lo, double step, std::size_t rows) {
  // The negated test also catches NaN, and both bounds are checked before the cast because
  // converting an out-of-range double is undefined. A price at the very top lands in the last row:
  // 14 with lo 10, step 1 and 4 rows gives 4, cut to 3.
  const double x = std::floor((p - lo) / step);
  if (!(x > 0)) return 0;
  if (x >= static_cast<double>(rows - 1)) return rows - 1;
  return static_cast<std::size_t>(x);
}

void add_volume(VolumeProfileBin& bin, bool up, double w) {
  (up ? bin.up_volume : bin.down_volume) += w;
  bin.total_volume += w;
}

// Spreads one candle's weight over the rows its low..high range touches.
void add_candle(std::vector<VolumeProfileBin>& bins, const Candle& c, double lo, double step) {
  const double w = volume_weight(c);
  // A missing open or close compares false and so counts as down.
  const bool up = c.open <= c.close;
  double bottom = std::min(c.low, c.high);
  double top = std::max(c.low, c.high);
  if (std::isnan(c.low)) bottom = top = c.high;
  else if (std::isnan(c.high)) bottom = top = c.low;

  const std::size_t rows = bins.size();
  const std::size_t r0 = row_of(bottom, lo, step, rows);
  const std::size_t r1 = row_of(top, lo, step, rows);
  // With both prices missing, r0 and r1 are both 0, so the whole weight goes to row 0.
  if (top - bottom <= kTiny || r0 == r1) {
    add_volume(bins[r0], up, w);
    return;
  }
  const auto overlap = [&](std::size_t r) {
    return std::min(top, bins[r].price_high) - std::max(bottom, bins[r].price_low);
  };
  double sum = 0;
  for (std::size_t r = r0; r <= r1; ++r) {
    const double o = overlap(r);
    if (o > 0) sum += o;
  }
  if (sum <= kTiny) {
    const double share = w / static_cast<double>(r1 - r0 + 1);
    for (std::size_t r = r0; r <= r1; ++r) add_volume(bins[r], up, share);
    return;
  }
  for (std::size_t r = r0; r <= r1; ++r) {
    const double o = overlap(r);
    // Dividing by the summed overlap makes the shares add up to w. A candle from 11.5 to 13.5 of
    // weight 40 over rows of 1 overlaps by 0.5, 1 and 0.5, so it adds 10, 20 and 10.
    if (o > 0) add_volume(bins[r], up, w * o / sum);
  }
}

// The row with the most volume; near-ties go to the row nearer the middle, then the lower.
std::size_t point_of_control(const std::vector<VolumeProfileBin>& bins) {
  const double middle = static_cast<double>(bins.size() - 1) / 2.0;
  const auto distance = [&](std::size_t k) { return std::fabs(static_cast<double>(k) - middle); };
  std::size_t poc = 0;
  for (std::size_t k = 1; k < bins.size(); ++k) {
    const double diff = bins[k].total_volume - bins[poc].total_volume;
    if (diff > kTieTolerance || (std::fabs(diff) <= kTieTolerance && distance(k) < distance(poc))) poc = k;
  }
  return poc;
}

struct ValueArea {
  std::size_t bottom;
  std::size_t top;
};

// Grows from the POC, two rows at a time, towards the side holding more volume (ties go
// up), until 70 % of the total is inside.
ValueArea value_area(const std::vector<VolumeProfileBin>& bins, std::size_t poc, double total) {
  const double target = kValueAreaShare * total;
  const std::size_t rows = bins.size();
  ValueArea va{poc, poc};
  double acc = bins[poc].total_volume;
  while (acc < target) {
    const std::size_t above_n = std::min<std::size_t>(2, rows - 1 - va.top);
    const std::size_t below_n = std::min<std::size_t>(2, va.bottom);
    if (above_n == 0 && below_n == 0) break;
    double above = 0, below = 0;
    for (std::size_t i = 1; i <= above_n; ++i) above += bins[va.top + i].total_volume;
    for (std::size_t i = 1; i <= below_n; ++i) below += bins[va.bottom - i].total_volume;
    // A side with no rows left must lose even when both sums are 0; picking it would move no edge
    // and loop forever.
    const bool go_up = above_n > 0 && (below_n == 0 || above >= below);
    const std::size_t n = go_up ? above_n : below_n;
    for (std::size_t i = 0; i < n; ++i) {
      // The second row of a pair is taken only while the target is unmet. With totals 75, 35, 45,
      // 35 and target 133, row 1 brings 110, so row 2 follows and gives 155.
      if (i > 0 && !(acc < target)) break;
      std::size_t& edge = go_up ? va.top : va.bottom;
      edge = go_up ? edge + 1 : edge - 1;
      acc += bins[edge].total_volume;
    }
  }
  return va;
}

}  // namespace

std::size_t profile_rows(std::optional<std::uint64_t> requested) {
  if (!requested) return kDefaultProfileRows;
  // Clamped in 64 bits before narrowing, so a huge request cannot wrap to a small count.
  return static_cast<std::size_t>(std::clamp<std::uint64_t>(*requested, kMinProfileRows, kMaxProfileRows));
}

std::optional<VolumeProfile> compute_volume_profile(std::span<const Candle> candles, std::int64_t a, std::int64_t b,
                                                    std::size_t rows) {
  const auto selected = candles_between(candles, std::min(a, b), std::max(a, b));
  if (selected.empty() || rows == 0) return std::nullopt;

  double lo = std::numeric_limits<double>::infinity();
  double hi = -std::numeric_limits<double>::infinity();
  for (const Candle& c : selected) {
    if (!std::isnan(c.low)) lo = std::min(lo, c.low);
    if (!std::isnan(c.high)) hi = std::max(hi, c.high);
  }
  if (!std::isfinite(lo) || !std::isfinite(hi)) return std::nullopt;
  // Equal prices would make the step 0. A flat 500 widens to 500.5, and a zero or negative price
  // gets the 0.01 floor.
  if (hi <= lo) hi = lo + std::max(0.001 * lo, 0.01);

  VolumeProfile p;
  const double step = (hi - lo) / static_cast<double>(rows);
  p.bins.resize(rows);
  for (std::size_t j = 0; j < rows; ++j) {
    const double jd = static_cast<double>(j);
    p.bins[j].price_low = lo + jd * step;
    // Worked out from lo just as the next row's price_low is, so neighbours share an edge and
    // rounding does not build up.
    p.bins[j].price_high = lo + (jd + 1) * step;
    p.bins[j].price_mid = lo + (jd + 0.5) * step;
  }
  double total = 0;
  for (const Candle& c : selected) {
    add_candle(p.bins, c, lo, step);
    total += volume_weight(c);
  }

  const std::size_t poc = point_of_control(p.bins);
  const ValueArea va = value_area(p.bins, poc, total);
  p.poc_price = p.bins[poc].price_mid;
  p.poc_volume = p.bins[poc].total_volume;
  p.vah_price = p.bins[va.top].price_high;
  p.val_price = p.bins[va.bottom].price_low;
  p.total_volume = total;
  p.min_price = lo;
  p.max_price = hi;
  return p;
}

}  // namespace quorvel
