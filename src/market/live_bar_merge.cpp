/*
 * Brings a series up to date with one quote. Both the quote and the last bar are reduced to a
 * calendar day, and the days to a period of the timeframe: an equal period updates the last bar, a
 * later one appends a bar. merge_live_bar reports nothing when the quote is unusable, too old or
 * without effect; merge_live_snapshot wraps it and then decides whether the untouched series still
 * counts as live.
 */
#include "market/live_bar_merge.hpp"

#include <cmath>

#include "market/calendar_period.hpp"
#include "market/market.hpp"

namespace quorvel {

namespace {

constexpr double kChangeEpsilon = 1e-9;

// A NaN on either side compares as not moved.
bool moved(double before, double after) { return std::fabs(after - before) > kChangeEpsilon; }

// Candidate values <= 0 (and NaN) are passed over.
double positive_or(double v, double fallback) { return v > 0 ? v : fallback; }

// The market day a quote belongs to, as that market's daily bars are dated: the exchange's
// day for US stocks, the UTC day for crypto, else the China day.
std::optional<date::sys_days> quote_market_day(const QuoteSnapshot& quote, std::int64_t now_ms) {
  const std::int64_t secs = floor_div(quote_instant_ms(quote, now_ms), 1000);
  switch (classify_market(quote.thscode)) {
    // The offset is added before flooring, so 02:00 UTC still belongs to the previous day in New
    // York.
    case Market::Us: return date::sys_days(date::days(floor_div(secs + us_eastern_offset_secs(secs), SECS_PER_DAY)));
    case Market::Crypto: return date::sys_days(date::days(floor_div(secs, SECS_PER_DAY)));
    default: return china_day_of_secs(secs);
  }
}

// The open instant of a new daily bar of that day, as the series keys its bars: crypto
// days open at 00:00 UTC, every other market's bars are dated 00:00 China time.
std::int64_t bar_open_secs(const QuoteSnapshot& quote, date::sys_days day) {
  if (classify_market(quote.thscode) == Market::Crypto) return day.time_since_epoch().count() * SECS_PER_DAY;
  return china_midnight_secs(day);
}

}  // namespace

std::optional<LiveBarMerge> merge_live_bar(const CandleList& candles, const QuoteSnapshot& quote,
                                           std::string_view timeframe, std::int64_t now_ms) {
  const double last_price = quote.last_price;
  if (candles.empty() || !std::isfinite(last_price) || last_price <= 0) return std::nullopt;
  const auto q_day = quote_market_day(quote, now_ms);
  const auto l_day = china_day_of_ms(candles.back().date_ms);
  // A quote from before the last bar's day is dropped; merging it would put old prices into a
  // newer bar.
  if (!q_day || !l_day || *q_day < *l_day) return std::nullopt;

  const auto aggregated = aggregated_period(timeframe);
  // A timeframe without an aggregated period is treated as daily.
  const CalendarPeriod period = aggregated.value_or(CalendarPeriod::Day);
  const Candle& old = candles.back();
  Candle bar;
  bool is_new = false;
  if (period_key(period, *q_day) == period_key(period, *l_day)) {
    bar = old;
    bar.close = last_price;
    // Within a period high can only rise and low only fall. With an old high of 10.5, a quote high
    // of 10.8 and a last price of 10.9, the new high is 10.9.
    bar.high = std::fmax(std::fmax(old.high, positive_or(quote.high_price, old.high)), last_price);
    bar.low = std::fmin(std::fmin(old.low, positive_or(quote.low_price, old.low)), last_price);
    // Only a daily bar takes the quote's open, volume and turnover. A longer bar keeps its own,
    // since the quote's figures would replace those of the whole period.
    if (!aggregated) {
      // The quote's open only fills a gap; an open the bar already has is kept.
      if (quote.open_price > 0 && !(old.open > 0)) bar.open = quote.open_price;
      bar.volume = positive_or(quote.volume, old.volume);
      bar.turnover = positive_or(quote.turnover, old.turnover);
    }
    // Open and turnover are not compared, so a difference in these alone leaves the series as it
    // was.
    const bool changed = moved(old.close, bar.close) || moved(old.high, bar.high) || moved(old.low, bar.low) ||
                         moved(old.volume, bar.volume);
    if (!changed) return std::nullopt;
  } else {
    is_new = true;
    // The new bar is stamped with the quote's own day, for longer periods too, not with the start
    // of the period.
    bar.time = bar_open_secs(quote, *q_day);
    bar.date_ms = bar.time * 1000;
    bar.open = positive_or(quote.open_price, last_price);
    bar.high = std::fmax(std::fmax(quote.high_price, bar.open), last_price);
    // A low of zero would win the minimum and is therefore screened out first. The high needs no
    // such test, because a zero or NaN loses in fmax.
    bar.low = std::fmin(quote.low_price > 0 ? std::fmin(quote.low_price, bar.open) : bar.open, last_price);
    bar.close = last_price;
    bar.volume = positive_or(quote.volume, 0);
    bar.turnover = positive_or(quote.turnover, 0);
  }

  LiveBarMerge out;
  // The input is const and gets copied, so the caller's list stays as it was.
  out.candles = candles;
  if (is_new) out.candles.push_back(bar);
  else out.candles.back() = bar;
  out.bar = bar;
  out.is_new_bar = is_new;
  return out;
}

LiveMergedSeries merge_live_snapshot(CandleList candles, const std::optional<QuoteSnapshot>& quote,
                                     std::string_view timeframe, std::string_view adjust, std::int64_t now_ms) {
  if (candles.empty() || adjust == "backward" || !quote) return {std::move(candles), false};
  // The merge only reads candles, so the list is still intact for the lines below when nothing
  // comes back.
  if (auto merged = merge_live_bar(candles, *quote, timeframe, now_ms)) return {std::move(merged->candles), true};
  const auto q_day = quote_market_day(*quote, now_ms);
  const auto l_day = china_day_of_ms(candles.back().date_ms);
  // Only the days count here, so an unchanged price, or one the merge could not use, still leaves
  // a series that reaches the quote's day live.
  const bool covers = q_day && l_day && *l_day >= *q_day;
  return {std::move(candles), covers};
}

}  // namespace quorvel
