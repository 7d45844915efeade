/*
 * Checks the rules that depend on the Chinese calendar, eight hours ahead of UTC: turning instants
 * into dates, judging whether cached candles are still fresh, and noticing that a price adjustment
 * has changed. The order in which data providers are tried is tested here too. Instants are passed
 * in as arguments, so the results do not depend on when the tests run.
 */
#include <limits>

#include <gtest/gtest.h>

#include "china_instant.hpp"
#include "market/adjustment_change.hpp"
#include "market/cache_freshness.hpp"
#include "market/china_time.hpp"
#include "market/provider_chain.hpp"

using namespace quorvel;
using quorvel::testing::china_ms;

TEST(ChinaTime, DatesFlipAtSixteenUtcAndFloorMilliseconds) {
  // 2024-06-03 15:59:59 UTC is still Monday the 3rd in China; 16:00 UTC is the 4th.
  const std::int64_t monday_1559_utc = (1717372800 + 15 * 3600 + 3599) * 1000LL;
  EXPECT_EQ(*china_day_of_ms(monday_1559_utc), date::sys_days(date::year(2024) / 6 / 3));
  EXPECT_EQ(*china_day_of_ms(monday_1559_utc + 1000), date::sys_days(date::year(2024) / 6 / 4));
  // China's 1970-01-01 begins at -28'800'000 ms, so one millisecond earlier belongs to 1969.
  // Truncating toward zero would give -28800 seconds and the wrong day.
  EXPECT_EQ(*china_day_of_ms(-28'800'001), date::sys_days(date::year(1969) / 12 / 31));
  EXPECT_EQ(*china_day_of_ms(-28'800'000), date::sys_days(date::year(1970) / 1 / 1));
  // Instants beyond the calendar's range give an empty result instead of a wrapped date, so
  // callers must test before dereferencing.
  EXPECT_FALSE(china_day_of_ms(std::numeric_limits<std::int64_t>::min()));
  EXPECT_FALSE(china_day_of_secs(std::numeric_limits<std::int64_t>::max()));
  // Midnight in China comes eight hours before UTC midnight of the same date, hence 57600 for
  // January 2nd.
  EXPECT_EQ(china_midnight_secs(date::sys_days(date::year(1970) / 1 / 2)), 86400 - 28800);
  // One second before the epoch is 07:59:59 in China, so the result is 28799 and not negative.
  EXPECT_EQ(china_secs_of_day(-1), 8 * 3600 - 1);
}

TEST(ProviderChain, ByMarketPolicyAndKey) {
  using V = std::vector<std::string_view>;
  // The policy is trimmed but case-sensitive: " fuyao_first\n" moves fuyao to the front, while
  // "FUYAO_FIRST" gives the same chain as "auto". With the last argument false, fuyao drops out
  // even when the policy asks for it.
  EXPECT_EQ(provider_chain(Market::Cn, " fuyao_first\n", true), (V{"fuyao", "tencent", "tickflow", "yahoo"}));
  EXPECT_EQ(provider_chain(Market::Cn, "FUYAO_FIRST", true), (V{"tickflow", "tencent", "fuyao", "yahoo"}));
  EXPECT_EQ(provider_chain(Market::Cn, "auto", true), (V{"tickflow", "tencent", "fuyao", "yahoo"}));
  EXPECT_EQ(provider_chain(Market::Cn, "fuyao_first", false), (V{"tickflow", "tencent", "yahoo"}));
  // For Hk, and for the four markets in the loop below, fuyao is absent although the policy names
  // it and the flag is true.
  EXPECT_EQ(provider_chain(Market::Hk, "fuyao_first", true), (V{"tencent", "tickflow", "yahoo"}));
  EXPECT_EQ(provider_chain(Market::Us, "auto", true), (V{"yahoo", "tickflow"}));
  for (Market m : {Market::Crypto, Market::Fx, Market::Metal, Market::Other})
    EXPECT_EQ(provider_chain(m, "fuyao_first", true), (V{"tickflow", "yahoo"}));
}

TEST(CacheFreshness, AtExactInstants) {
  // 2024-06-03 is a Monday.
  const auto day = [](unsigned d) { return china_ms(2024, 6, d); };
  // A cache is fresh when its last bar reaches the previous weekday: for Saturday the 8th to
  // Monday the 10th that is Friday the 7th, for Tuesday the 4th it is Monday the 3rd. The exact
  // text "backward" is stricter on a weekday: from 15:05:00 in China it needs today's bar. An
  // instant without a calendar date is not fresh.
  const struct {
    const char* what;
    std::int64_t last;
    std::int64_t now;
    const char* adjust;
    bool fresh;
  } cases[] = {
      {"Saturday, Friday's bar", day(7), china_ms(2024, 6, 8, 10), "forward", true},
      {"Saturday, Thursday's bar", day(6), china_ms(2024, 6, 8, 10), "forward", false},
      {"Sunday, Friday's bar", day(7), china_ms(2024, 6, 9, 23, 59, 59), "none", true},
      {"Sunday, Thursday's bar", day(6), china_ms(2024, 6, 9), "none", false},
      {"Monday morning, Friday's bar", day(7), china_ms(2024, 6, 10, 9), "forward", true},
      {"Monday, Thursday's bar", day(6), china_ms(2024, 6, 10, 9), "forward", false},
      {"Tuesday, Monday's bar", day(3), china_ms(2024, 6, 4, 23, 59, 59), "forward", true},
      {"Tuesday, Friday's bar", china_ms(2024, 5, 31), china_ms(2024, 6, 4), "none", false},
      {"backward 15:04:59", day(3), china_ms(2024, 6, 4, 15, 4, 59), "backward", true},
      {"backward 15:05:00", day(3), china_ms(2024, 6, 4, 15, 5, 0), "backward", false},
      {"none 15:05:00", day(3), china_ms(2024, 6, 4, 15, 5, 0), "none", true},
      {"Backward is not backward", day(3), china_ms(2024, 6, 4, 16), "Backward", true},
      {"backward, today's bar", day(4), china_ms(2024, 6, 4, 20), "backward", true},
      {"backward on Saturday", day(7), china_ms(2024, 6, 8, 16), "backward", true},
      {"Tuesday 00:00 China (Monday 16:00 UTC)", day(3), china_ms(2024, 6, 4), "forward", true},
      {"Monday 23:59:59 China, Thursday's bar", day(6), china_ms(2024, 6, 10, 23, 59, 59), "forward", false},
      {"a bar in the future", day(20), day(4), "backward", true},
      {"bar stamped 23:59 China", china_ms(2024, 6, 3, 23, 59), china_ms(2024, 6, 4, 12), "none", true},
      {"milliseconds floor to the day before", -28'800'001, china_ms(1970, 1, 2), "none", false},
      {"out of calendar range", std::numeric_limits<std::int64_t>::min(), day(4), "none", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_cache_fresh(c.last, c.now, c.adjust), c.fresh) << c.what;
}

TEST(AdjustmentChange, GapWindowAndNotice) {
  const CandleList bars = [] {
    CandleList l(2);
    l[1].date_ms = china_ms(2024, 6, 3);
    return l;
  }();
  const auto with_close = [&](double close) {
    CandleList l = bars;
    l.back().close = close;
    return l;
  };
  const auto quote_on = [](unsigned d, double prev = 10.0) {
    return QuoteSnapshot{.prev_price = prev, .timestamp = china_ms(2024, 6, d, 10)};
  };
  // Years after the quotes, so the positive results below show that a usable quote timestamp
  // decides and not the current time.
  const std::int64_t now = china_ms(2030, 1, 1);
  // The quote's previous close of 10 is compared with the last bar's close: a gap of 0.04 is
  // ignored, one of 0.06 is reported in either direction. The quote must also fall on a later
  // China day than the bar of the 3rd, at most ten days on, so the 13th counts but the 14th and
  // the 3rd do not.
  EXPECT_FALSE(detect_adjustment_change(with_close(10.04), quote_on(4), "forward", now));
  EXPECT_TRUE(detect_adjustment_change(with_close(10.06), quote_on(4), "forward", now));
  EXPECT_TRUE(detect_adjustment_change(with_close(9.94), quote_on(13), "forward", now));
  EXPECT_FALSE(detect_adjustment_change(with_close(10.06), quote_on(14), "forward", now));
  EXPECT_FALSE(detect_adjustment_change(with_close(10.06), quote_on(3), "forward", now));
  // The same gap is ignored for "backward", and a zero previous close, a NaN close or an empty
  // list gives no change either.
  EXPECT_FALSE(detect_adjustment_change(with_close(10.06), quote_on(4), "backward", now));
  EXPECT_FALSE(detect_adjustment_change(with_close(10.06), quote_on(4, 0.0), "forward", now));
  EXPECT_FALSE(detect_adjustment_change(with_close(std::nan("")), quote_on(4), "forward", now));
  EXPECT_FALSE(detect_adjustment_change({}, quote_on(4), "forward", now));

  // A timestamp in seconds is not trusted: the current time decides.
  QuoteSnapshot secs{.prev_price = 10.0, .timestamp = 1'717'466'400};
  EXPECT_TRUE(detect_adjustment_change(with_close(10.06), secs, "forward", china_ms(2024, 6, 4)));
  EXPECT_FALSE(detect_adjustment_change(with_close(10.06), secs, "forward", china_ms(2024, 6, 3)));

  const std::string notice(ADJUSTMENT_NOTICE);
  const auto changed = with_close(10.06);
  const auto q = std::optional(quote_on(4));
  // A missing and an empty note both become the notice alone, and a filled one is kept and joined
  // to it with a full-width semicolon. Without a detected change or without a quote the note comes
  // back as it was.
  EXPECT_EQ(adjustment_notice(std::nullopt, changed, q, "forward", now), notice);
  EXPECT_EQ(adjustment_notice(std::string(), changed, q, "forward", now), notice);
  EXPECT_EQ(adjustment_notice("已回退本地缓存", changed, q, "forward", now), "已回退本地缓存；" + notice);
  EXPECT_EQ(adjustment_notice("n", with_close(10.04), q, "forward", now), "n");
  EXPECT_EQ(adjustment_notice(std::nullopt, changed, std::nullopt, "forward", now), std::nullopt);
}
