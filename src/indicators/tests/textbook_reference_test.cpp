// The standard kinds against independent textbook definitions on the daily-bar fixture,
// compared before the values are rounded for points.

#include <gtest/gtest.h>

#include <functional>

#include "indicators/averages.hpp"
#include "indicators/bands_channels.hpp"
#include "indicators/histogram_oscillators.hpp"
#include "indicators/line_oscillators.hpp"
#include "indicators/ranges.hpp"
#include "indicators/tests/kind_test_support.hpp"
#include "indicators/tests/textbook_reference.hpp"
#include "indicators/volume_trend.hpp"

using namespace quorvel;
using namespace quorvel::indicators;
using namespace quorvel::indicators::testing;
namespace ref = quorvel::indicators::reference;

// Runs both implementations on the same bars, gathers their results as named pairs and checks each
// pair bar by bar. Multi-line results are computed once up front so that each of their lines can
// be its own row.
TEST(TextbookReference, StandardKindsAgreeBeforeRounding) {
  const CandleList bars = fixture();
  const PriceColumns cols(bars);
  const ref::Series close = ref::closes(bars);
  const BandLines boll = bollinger_bands(cols.closes, 20, 2);
  const ref::Series mid = ref::sma(close, 20), sd = ref::stdev(close, 20);
  ref::Series boll_up(mid.size()), boll_dn(mid.size());
  // The reference has no band function, so the bands are built here from its mean and deviation.
  // Their leading NaN carries over, which leaves the warm-up bars missing in all three lines.
  for (std::size_t i = 0; i < mid.size(); ++i) {
    boll_up[i] = mid[i] + 2 * sd[i];
    boll_dn[i] = mid[i] - 2 * sd[i];
  }
  const TwoLines stoch = stoch_lines(cols, 14, 3, 3);
  // The %D row averages this series again over 3 bars. Its leading NaN spreads through that mean,
  // so %K starts at bar 15 and %D at bar 17.
  const ref::Series stoch_k = ref::stoch_k(bars, 14, 3);
  const AdxLines adx = adx_lines(cols, 14);
  const ref::Adx ref_adx = ref::adx(bars, 14);
  const AroonLines aroon = aroon_lines(cols, 14);
  const MacdLines macd = macd_lines(cols.closes, 12, 26, 9);
  const ref::Macd ref_macd = ref::macd(close, 12, 26, 9);

  const struct {
    std::string name;
    Values engine;
    ref::Series textbook;
  } cases[] = {
      {"SMA 5", sma(cols.closes, 5), ref::sma(close, 5)},
      {"SMA 60", sma(cols.closes, 60), ref::sma(close, 60)},
      {"EMA 12", ema(cols.closes, 12), ref::ema(close, 12)},
      {"EMA 50", ema(cols.closes, 50), ref::ema(close, 50)},
      {"WMA 20", wma(cols.closes, 20), ref::wma(close, 20)},
      {"BOLL UP", boll.upper, boll_up},
      {"BOLL MID", boll.middle, mid},
      {"BOLL DN", boll.lower, boll_dn},
      {"RSI 14", rsi_wilder(cols.closes, 14), ref::rsi(close, 14)},
      {"RSI 6", rsi_wilder(cols.closes, 6), ref::rsi(close, 6)},
      {"STOCH %K", stoch.first, stoch_k},
      {"STOCH %D", stoch.second, ref::sma(stoch_k, 3)},
      {"WILLR 14", willr_values(cols, 14), ref::willr(bars, 14)},
      {"CCI 20", cci_values(cols, 20), ref::cci(bars, 20)},
      {"MOM 10", mom_values(cols.closes, 10), ref::mom(close, 10)},
      {"ROC 12", roc_values(cols.closes, 12), ref::roc(close, 12)},
      {"ATR 14", atr_rma(cols, 14), ref::atr(bars, 14)},
      {"ADX", adx.adx, ref_adx.adx},
      {"+DI", adx.plus_di, ref_adx.plus_di},
      {"-DI", adx.minus_di, ref_adx.minus_di},
      {"Aroon Up", aroon.up, ref::aroon_up(bars, 14)},
      {"Aroon Down", aroon.down, ref::aroon_down(bars, 14)},
      {"OBV", obv_values(cols), ref::obv(bars)},
      {"A/D", ad_values(cols), ref::ad(bars)},
      {"MFI 14", mfi_values(cols, 14), ref::mfi(bars, 14)},
      {"MACD DIF", macd.dif, ref_macd.dif},
      {"MACD DEA", macd.dea, ref_macd.dea},
      {"MACD HIST", macd.hist, ref_macd.hist},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Stops the test on a mismatch, because the loop below indexes both arrays by the engine's
    // length.
    ASSERT_EQ(c.engine.size(), c.textbook.size());
    std::size_t compared = 0;
    for (std::size_t i = 0; i < c.engine.size(); ++i) {
      const double e = c.engine[i], t = c.textbook[i];
      // Both sides must lack a value at the same bars, so a warm-up that is one bar off fails
      // here. NaN never equals NaN, hence the comparison of flags.
      ASSERT_EQ(std::isnan(e), std::isnan(t)) << "bar " << i << ": engine " << e << ", textbook " << t;
      if (std::isnan(t)) continue;
      // The tolerance is relative above 1 and absolute below: a value of 50000 may differ by 5e-5,
      // a value of 0.2 by 1e-9.
      EXPECT_NEAR(e, t, 1e-9 * std::max(1.0, std::fabs(t))) << "bar " << i;
      ++compared;
    }
    // Keeps a row from passing when nearly all its bars are NaN on both sides and were skipped.
    EXPECT_GT(compared, 250u);
  }
}
