/*
 * Builds repeatable daily bars as a random walk. The code's hash seeds the generator and, for
 * codes outside a small table, also sets the starting price; each weekday then uses six draws, and
 * its close is the base of the next open. Snapshots run the same walk again, so a demo quote
 * agrees with the demo bars of its code.
 */
#include "market/demo_market_data.hpp"

#include <algorithm>
#include <cmath>

#include "market/quote_from_bars.hpp"

namespace quorvel {

namespace {

// Each byte is mixed in before the multiplication, which wraps modulo 2^64. The text is hashed as
// given, so a different letter case yields another series.
std::uint64_t fnv1a64(std::string_view s) {
  std::uint64_t h = 14695981039346656037ULL;
  for (unsigned char b : s) h = (h ^ b) * 1099511628211ULL;
  return h;
}

double base_price(std::string_view code, std::uint64_t h) {
  static constexpr std::pair<std::string_view, double> kKnown[] = {
      {"300750.SZ", 260},  {"600519.SH", 1520}, {"002594.SZ", 245}, {"601318.SH", 48},
      {"000001.SZ", 11.5}, {"600036.SH", 36},   {"300059.SZ", 21},  {"688981.SH", 78}};
  for (const auto& [known, price] : kKnown)
    if (code == known) return price;
  // Gives a whole price from 42 to 221.
  return static_cast<double>(h % 180 + 42);
}

class Lcg {
public:
  explicit Lcg(std::uint64_t seed) : state_(seed) {}
  double next() {
    state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
    // The top 31 bits divided by 2^31 give a value from 0 up to but not including 1.
    return static_cast<double>(state_ >> 33) / 2147483648.0;
  }

private:
  std::uint64_t state_;
};

double round_cents(double v) { return std::round(v * 100) / 100; }

std::vector<date::sys_days> demo_dates(std::int64_t now_ms) {
  // An instant outside the calendar falls back to 1970-01-01, so there are still bars to return.
  date::sys_days day = china_day_of_ms(now_ms).value_or(date::sys_days{});
  std::vector<date::sys_days> days;
  days.reserve(DEMO_BAR_COUNT);
  // Walks back from today and skips weekends, so the days are newest first until the reversal
  // below.
  while (days.size() < DEMO_BAR_COUNT) {
    const date::weekday wd{day};
    if (wd != date::Saturday && wd != date::Sunday) days.push_back(day);
    day -= date::days(1);
  }
  std::reverse(days.begin(), days.end());
  return days;
}

}  // namespace

CandleList demo_candles(std::string_view thscode, std::int64_t now_ms) {
  const std::uint64_t h = fnv1a64(thscode);
  Lcg rng(h);
  double prev = base_price(thscode, h);
  CandleList out;
  out.reserve(DEMO_BAR_COUNT);
  std::size_t k = 0;
  for (const date::sys_days day : demo_dates(now_ms)) {
    double u[6];
    // Six draws are taken for every bar. Another number or order of draws would change the whole
    // series after it.
    for (double& x : u) x = rng.next();
    const double kf = static_cast<double>(k);
    const double open = prev * ((u[1] - 0.5) * 0.012 + 1);
    // Two slow waves set the drift, and the noise runs from about -2.1% to +2.1%. Centring on
    // 0.495 rather than 0.5 tilts it slightly upwards.
    const double factor = ((0.0025 * std::cos(kf / 130) + 0.0035 * std::sin(kf / 48)) + 1) + (u[0] - 0.495) * 0.042;
    const double close = std::max(factor * open, 1.0);
    const double top = std::max(open, close);
    const double wick = (u[2] * 0.024 + 0.006) * top;
    const double high = u[3] * wick + top;
    // Prices start above 1 and closes are held at 1 or more, so open is at least 0.994 and the 0.5
    // floor cannot lift low above the body.
    const double low = std::max(std::min(open, close) - wick * u[4], 0.5);
    // Bigger moves trade more: a body of 2% multiplies the drawn volume by 0.02 * 18 + 1 = 1.36.
    const double volume = (u[5] * 38'000'000 + 12'000'000) * (std::fabs(close - open) / open * 18 + 1);
    const double turnover = (open + close) * 0.5 * volume;

    Candle c;
    c.time = china_midnight_secs(day);
    c.date_ms = c.time * 1000;
    c.open = round_cents(open);
    c.high = round_cents(high);
    c.low = round_cents(low);
    c.close = round_cents(close);
    c.volume = std::round(volume);
    c.turnover = std::round(turnover);
    out.push_back(c);
    // The unrounded close is carried on, so rounding errors do not build up along the walk.
    prev = close;
    ++k;
  }
  return out;
}

std::vector<QuoteSnapshot> demo_snapshots(const std::vector<std::string>& codes, std::int64_t now_ms) {
  std::vector<QuoteSnapshot> out;
  out.reserve(codes.size());
  for (const std::string& code : codes) {
    QuoteSnapshot q = quote_from_bars(code, demo_candles(code, now_ms), QuoteRounding::Cents);
    q.demo = true;
    out.push_back(std::move(q));
  }
  return out;
}

}  // namespace quorvel
